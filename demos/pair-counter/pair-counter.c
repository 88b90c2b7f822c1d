/*
 * Process-pair counter: instances on one host keep a counter alive across the
 * death of a process, talking over UDP port 9930.
 *
 * An instance that hears nobody during a random start-up wait becomes the
 * primary: it counts once a second and sends the value without pause. One
 * that hears a primary becomes the secondary: it copies each value and takes
 * over, counting on from the last one, when a datagram of 0 bytes arrives or
 * when nothing has arrived for kGraceTicks. All waits poll clock() (process
 * time, 1000000 ticks a second); the program never sleeps.
 */
#define _DEFAULT_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { S_INVALID = 0, S_PRIMARY = 1, S_SECONDARY = 2 };
enum { E_TIMEOUT = 0, E_PRIMARY_FOUND = 1, E_PRIMARY_LOST = 2 };

enum { kPort = 9930, kDatagramSize = 512, kUdp = 17 };

/* Ticks of clock(); CLOCKS_PER_SEC is 1000000 on every POSIX system. */
#define kTicksPerSecond 1000000
/* Pause of the secondary after each datagram. */
#define kPauseTicks 10
/*
 * How long the secondary waits with nothing arriving before it takes over. A
 * healthy primary sends without pause, but on a busy machine it may be
 * descheduled for far longer than kPauseTicks; taking over on the first
 * empty receive would then leave two primaries counting apart.
 */
#define kGraceTicks 250000

struct udp_link {
  int fd;
  struct sockaddr_in addr; /* the peer: where the primary sends, whom the secondary last heard */
};

/* Reports msg and the current error through perror and ends the process with status 1. */
static void err(const char *msg) __attribute__((noreturn));
static void err(const char *msg) {
  perror(msg);
  exit(1);
}

static void set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

/*
 * The leading decimal number of the n received bytes at buf (which has room
 * for one byte more): white space, an optional sign, digits. No digits gives
 * 0; a value beyond int is held at the nearest limit.
 */
static int parse_value(char *buf, ssize_t n) {
  buf[n] = 0;
  long v = strtol(buf, NULL, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int)v;
}

/*
 * Binds port 9930 and listens for a primary during a random wait of 1 to 3
 * seconds. Returns E_PRIMARY_FOUND when a datagram arrives or the port is
 * held without address reuse, E_TIMEOUT when the wait ends in silence.
 */
static int init_network(struct udp_link *link) {
  if (link == NULL) err("pointer error, init_network");

  link->fd = socket(AF_INET, SOCK_DGRAM, kUdp);
  if (link->fd == -1) err("socket");
  puts("socket() successful");

  memset(&link->addr, 0, sizeof link->addr);
  link->addr.sin_family = AF_INET;
  link->addr.sin_port = htons(kPort);
  link->addr.sin_addr.s_addr = htonl(INADDR_ANY);

  int on = 1;
  setsockopt(link->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

  if (bind(link->fd, (struct sockaddr *)&link->addr, sizeof link->addr) == -1) {
    if (errno != EADDRINUSE) err("bind, init_network");
    printf("became secondary %d\n", errno);
    return E_PRIMARY_FOUND;
  }
  puts("Server : bind() successful");

  clock_t start = clock();
  int64_t wait = 2 * ((int64_t)(rand() % 1000000) + 500000);
  printf("Wait time: %f\n", wait / 1000000.0);

  set_nonblocking(link->fd);

  char buf[kDatagramSize];
  socklen_t len = sizeof link->addr;
  for (;;) {
    clock_t now = clock();
    ssize_t n = recvfrom(link->fd, buf, sizeof buf, 0, (struct sockaddr *)&link->addr, &len);
    if (n > 0) {
      printf("Recieved %d bytes\n", (int)n);
      return E_PRIMARY_FOUND;
    }
    if (now - start >= wait) return E_TIMEOUT;
  }
}

/* The primary: counts once a second and sends the value to the peer without pause. Never returns. */
static void count_and_print(int *shared_var, struct udp_link *link) {
  clock_t last = clock();
  printf("%i\n", 1000000);
  for (;;) {
    clock_t now = clock();
    if (now - last > kTicksPerSecond - 1) {
      /* Wraps rather than overflows, whatever value a peer handed over. */
      *shared_var = (int)((unsigned)*shared_var + 1u);
      printf("Shared var: %i\n", *shared_var);
      last = now;
    }
    char buf[kDatagramSize] = {0};
    snprintf(buf, sizeof buf, "%d", *shared_var);
    if (sendto(link->fd, buf, sizeof buf, 0, (struct sockaddr *)&link->addr, sizeof link->addr) == -1)
      err("sendto()");
  }
}

/*
 * The secondary: copies each value received, pausing kPauseTicks after each.
 * Returns E_PRIMARY_LOST on a datagram of 0 bytes, or once nothing has
 * arrived for kGraceTicks.
 */
static int listen_to_primary(int *shared_var, struct udp_link *link) {
  set_nonblocking(link->fd);
  char buf[kDatagramSize + 1];
  clock_t heard = clock();
  for (;;) {
    socklen_t len = sizeof link->addr;
    ssize_t n = recvfrom(link->fd, buf, kDatagramSize, 0, (struct sockaddr *)&link->addr, &len);
    if (n > 0) {
      *shared_var = parse_value(buf, n);
      clock_t pause = clock();
      while (clock() < pause + kPauseTicks) {
      }
      heard = clock();
      continue;
    }
    if (n == 0 || clock() - heard >= kGraceTicks) {
      printf("Revieced %d bytes, I is master\n", (int)n);
      return E_PRIMARY_LOST;
    }
  }
}

int main(void) {
  /* Each line reaches a pipe at once, and none is lost when the process is killed. */
  setvbuf(stdout, NULL, _IOLBF, 0);

  int state = S_INVALID;
  int shared_var = 0;
  struct udp_link link;
  srand(time(NULL));

  for (;;) {
    switch (state) {
    case S_INVALID:
      switch (init_network(&link)) {
      case E_TIMEOUT:
        shared_var = 0;
        state = S_PRIMARY;
        break;
      case E_PRIMARY_FOUND:
        state = S_SECONDARY;
        break;
      default:
        err("invalid event, S_INVALID");
      }
      break;
    case S_PRIMARY:
      count_and_print(&shared_var, &link);
      err("invalid event, S_PRIMARY");
    case S_SECONDARY:
      if (listen_to_primary(&shared_var, &link) != E_PRIMARY_LOST) err("invalid event, S_SECONDARY");
      state = S_PRIMARY;
      break;
    default:
      err("invalid state");
    }
  }
}
