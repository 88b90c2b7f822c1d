// Process-pair counter run as a user runs it: real processes on UDP port 9930,
// in a network namespace of the test's own when the machine allows one.
#include "../run-program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

using namespace std::chrono_literals;
using zk::test::Clock;

constexpr int kPort = 9930;
constexpr int kDatagramSize = 512;
// The program counts in process time, which runs slower than wall time on a
// busy machine; a limit is only reached when something is wrong.
constexpr auto kLineLimit = 45s;

enum class Network { kPrivate, kShared, kBroken };

// Moves the test process, and with it every instance it starts, into a new
// network namespace and brings lo up there. kShared when not permitted.
Network network() {
  static const Network n = [] {
    if (unshare(CLONE_NEWNET) != 0) return Network::kShared;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    up = up && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    if (s >= 0) close(s);
    return up ? Network::kPrivate : Network::kBroken;
  }();
  return n;
}

sockaddr_in port_address(uint32_t host) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kPort);
  a.sin_addr.s_addr = htonl(host);
  return a;
}

// A UDP socket bound to port 9930 without address reuse, or -1.
int hold_port() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = port_address(INADDR_ANY);
  if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) return s;
  if (s >= 0) close(s);
  return -1;
}

// One running instance whose standard output is read line by line. Killed
// and reaped when the test lets go of it.
class Instance {
public:
  Instance() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = zk::test::spawn(zk::test::command_for(PAIR_COUNTER), -1, out[1]);
    close(out[1]);
    fd_ = out[0];
  }
  Instance(const Instance &) = delete;
  Instance &operator=(const Instance &) = delete;
  ~Instance() {
    stop();
    if (fd_ >= 0) close(fd_);
  }

  // Kills the process; what it wrote before stays readable.
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // The next line without its newline; nothing at the end of the output or
  // when no whole line arrives within limit.
  std::optional<std::string> next_line(std::chrono::milliseconds limit = kLineLimit) {
    auto deadline = Clock::now() + limit;
    for (;;) {
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        seen_ += line + "\n";
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p = {fd_, POLLIN, 0};
      if (fd_ < 0 || poll(&p, 1, int(std::max<long>(left, 0))) <= 0) return std::nullopt;
      char buf[1024];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      pending_.append(buf, size_t(n));
    }
  }

  // Everything read so far, for failure messages.
  const std::string &seen() const { return seen_; }

private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string pending_;
  std::string seen_;
};

testing::AssertionResult next_is(Instance &in, const std::string &want) {
  auto line = in.next_line();
  if (line && *line == want) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "expected \"" << want << "\", got "
                                     << (line ? "\"" + *line + "\"" : "nothing") << "; output so far:\n"
                                     << in.seen();
}

// The wait line: seconds with six decimals, from 1.000000 to 2.999998.
testing::AssertionResult next_is_wait(Instance &in) {
  auto line = in.next_line();
  static const std::regex form(R"(Wait time: [12]\.\d{6})");
  if (line && std::regex_match(*line, form)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "expected the wait, got " << (line ? "\"" + *line + "\"" : "nothing")
                                     << "; output so far:\n"
                                     << in.seen();
}

// The value of a "Shared var: " line.
std::optional<long> next_count(Instance &in) {
  auto line = in.next_line();
  if (!line || line->rfind("Shared var: ", 0) != 0) return std::nullopt;
  return std::strtol(line->c_str() + 12, nullptr, 10);
}

// Waits for one datagram on s: its text if it has the form of the counter's
// datagrams (512 bytes, decimal text, a zero byte), else a description.
std::string receive_counter(int s) {
  pollfd p = {s, POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0) return "no datagram";
  char buf[kDatagramSize + 1] = {};
  ssize_t n = recv(s, buf, sizeof buf, 0);
  if (n != kDatagramSize) return "datagram of " + std::to_string(n) + " bytes";
  std::string text(buf, strnlen(buf, kDatagramSize));
  if (text.size() == kDatagramSize || !std::regex_match(text, std::regex("-?[0-9]+")))
    return "bad text " + text;
  return text;
}

class PairCounter : public testing::Test {
protected:
  void SetUp() override {
    Network n = network();
    ASSERT_NE(n, Network::kBroken) << "lo could not be brought up in the new network namespace";
    if (n == Network::kShared) {
      int s = hold_port();
      if (s < 0) GTEST_SKIP() << "no private network namespace, and port 9930 is in use";
      close(s);
    }
  }
};

TEST_F(PairCounter, SingleInstanceBecomesPrimaryAndCounts) {
  Instance a;
  ASSERT_TRUE(next_is(a, "socket() successful"));
  ASSERT_TRUE(next_is(a, "Server : bind() successful"));
  ASSERT_TRUE(next_is_wait(a));
  // An empty datagram during the wait is no sign of a primary.
  int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = port_address(INADDR_LOOPBACK);
  EXPECT_EQ(sendto(peer, "", 0, 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  close(peer);
  ASSERT_TRUE(next_is(a, "1000000"));
  for (long k = 1; k <= 3; k++) ASSERT_EQ(next_count(a), k) << a.seen();
}

TEST_F(PairCounter, SecondInstanceTakesOverFromTheLastValue) {
  Instance a;
  ASSERT_TRUE(next_is(a, "socket() successful"));
  ASSERT_TRUE(next_is(a, "Server : bind() successful"));
  ASSERT_TRUE(next_is_wait(a));
  ASSERT_TRUE(next_is(a, "1000000"));
  ASSERT_EQ(next_count(a), 1) << a.seen();

  Instance b;
  ASSERT_TRUE(next_is(b, "socket() successful"));
  ASSERT_TRUE(next_is(b, "Server : bind() successful"));
  ASSERT_TRUE(next_is_wait(b));
  ASSERT_TRUE(next_is(b, "Recieved 512 bytes"));

  // While the primary lives and counts, the secondary stays quiet.
  ASSERT_EQ(next_count(a), 2) << a.seen();
  ASSERT_EQ(next_count(a), 3) << a.seen();
  EXPECT_EQ(b.next_line(0ms), std::nullopt) << "secondary spoke while the primary lived:\n" << b.seen();

  a.stop();
  long last = 3;
  while (auto more = a.next_line(5s)) last = std::strtol(more->c_str() + 12, nullptr, 10);

  ASSERT_TRUE(next_is(b, "Revieced -1 bytes, I is master"));
  ASSERT_TRUE(next_is(b, "1000000"));
  // The next value, or the last printed one again when the primary died
  // between printing a value and sending it.
  auto first = next_count(b);
  ASSERT_TRUE(first.has_value()) << b.seen();
  EXPECT_TRUE(*first == last + 1 || *first == last) << "last of the primary " << last << ", then " << *first;
  EXPECT_EQ(next_count(b), *first + 1) << b.seen();
}

TEST_F(PairCounter, HeldPortMakesASecondaryThatBecomesPrimaryFromZero) {
  int holder = hold_port();
  ASSERT_GE(holder, 0) << std::strerror(errno);
  Instance c;
  EXPECT_TRUE(next_is(c, "socket() successful"));
  EXPECT_TRUE(next_is(c, "became secondary 98"));
  EXPECT_TRUE(next_is(c, "Revieced -1 bytes, I is master"));
  EXPECT_TRUE(next_is(c, "1000000"));
  EXPECT_EQ(next_count(c), 1) << c.seen();
  // It sends to port 9930, where the holder gets its datagrams.
  std::string text = receive_counter(holder);
  EXPECT_TRUE(text == "0" || text == "1") << text;
  close(holder);
}

// The test plays the primary and decides what the instance hears.
TEST_F(PairCounter, SecondaryTakesTheLeadingNumberAndCountsOn) {
  struct Case {
    const char *what;
    std::string payload; // padded with zero bytes to 512
    bool end_with_empty; // else the test falls silent
    const char *takeover;
    long first;
  };
  const Case cases[] = {
      {"number", "41", false, "Revieced -1 bytes, I is master", 42},
      {"blanks and sign, then an empty datagram", " \t-7", true, "Revieced 0 bytes, I is master", -6},
      {"no digits", "x41", false, "Revieced -1 bytes, I is master", 1},
      // Read no further than the datagram, hold the value at the largest
      // int, and wrap on counting.
      {"512 digits and no zero", std::string(kDatagramSize, '9'), false, "Revieced -1 bytes, I is master",
       -2147483648L},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string datagram = c.payload;
    datagram.resize(kDatagramSize, '\0');
    int peer = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = port_address(INADDR_LOOPBACK);
    auto send = [&](const std::string &d) {
      return sendto(peer, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    };

    Instance in;
    ASSERT_TRUE(next_is(in, "socket() successful"));
    ASSERT_TRUE(next_is(in, "Server : bind() successful"));
    ASSERT_TRUE(next_is_wait(in));
    std::optional<std::string> line;
    for (auto deadline = Clock::now() + kLineLimit; !line && Clock::now() < deadline;) {
      ASSERT_EQ(send(datagram), kDatagramSize) << std::strerror(errno);
      line = in.next_line(2ms);
    }
    ASSERT_EQ(line, "Recieved 512 bytes") << in.seen();
    // Fed for twice the grace period, it stays secondary.
    for (auto until = Clock::now() + 500ms; Clock::now() < until;) {
      ASSERT_EQ(send(datagram), kDatagramSize) << std::strerror(errno);
      ASSERT_EQ(in.next_line(2ms), std::nullopt) << in.seen();
    }
    if (c.end_with_empty) {
      ASSERT_EQ(send(""), 0);
    }

    EXPECT_TRUE(next_is(in, c.takeover));
    EXPECT_TRUE(next_is(in, "1000000"));
    EXPECT_EQ(next_count(in), c.first) << in.seen();
    // The new primary sends to whoever it heard last.
    std::string text = receive_counter(peer);
    EXPECT_TRUE(text == std::to_string(int(c.first - 1)) || text == std::to_string(c.first)) << text;
    close(peer);
  }
}

} // namespace
