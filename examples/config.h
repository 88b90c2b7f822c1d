/* Settings of the example, found beside main.c through the quoted form. */
#ifndef CONFIG_H
#define CONFIG_H

#define NAME "zkcpp-example"
#define NSHAPES 3

#ifndef SCALE
#define SCALE 1
#endif

#endif
