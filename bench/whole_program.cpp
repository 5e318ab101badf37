// The whole program under a real X server, beside floors measured in the same run.
//
// Each run starts the program in a directory whose daiban.txt holds 0, 1,000, 100,000 or
// 1,000,000 rows of 39 bytes (CR LF included), waits for its window to be mapped and drawn, and
// closes it with Alt+F4 once it holds the keyboard focus, as a person at a bare X server would.
//
//   start        fork+exec until the window is mapped (MapNotify on the root window)
//   first frame  fork+exec until the first drawing into the mapped window (DAMAGE)
//   peak RSS     the most memory the process ever held, start, lists and save included
//                (wait4's ru_maxrss)
//   close        Alt+F4 sent until the process has ended: the close query (both lists written
//                and synced) and the exit
//   CPU          processor time of the whole run, user and system (wait4): the figure that
//                others' load on the machine moves least
//
// Floors, in the same run:
//   empty window        bench/empty_window, a frameless Qt window of the same size, measured
//                       exactly as the program is
//   page-cache read     open, read into fresh memory and close the same daiban.txt
//   write + fsync       write the same bytes to a new file of that directory and fsync it
//
// The runs of every kind are interleaved, so that a change of load on the machine falls on all
// of them alike; each figure is the median of the runs, with the lowest and highest beside it.
// Beside each bar, the range its figure takes in 90% of resamplings of the runs tells a bar met
// with room from one that these runs' luck decides.
//
//   brenvik_whole_program [--runs N] [--rows 0,1000,...] [--program PATH]
//                         [--compare [NAME=]PATH]... [--empty-window PATH]
// --compare measures another build of the program in the same runs, beside this one, under the
// name given or its path.
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr auto kTimeout = std::chrono::seconds(60);

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "whole_program: %s\n", message.c_str());
  std::exit(2);
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Figures of one kind over the runs.
class Samples {
 public:
  void Add(double v) { values_.push_back(v); }
  bool Empty() const { return values_.empty(); }
  double Median() const { return MiddleOf(values_); }
  double Min() const { return *std::min_element(values_.begin(), values_.end()); }
  double Max() const { return *std::max_element(values_.begin(), values_.end()); }
  // The median of the values of these runs, by number; a run may come more than once.
  double MedianOf(const std::vector<std::size_t>& runs) const {
    std::vector<double> v;
    v.reserve(runs.size());
    for (std::size_t r : runs) v.push_back(values_.at(r));
    return MiddleOf(std::move(v));
  }

 private:
  static double MiddleOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

  std::vector<double> values_;
};

// What one start and close of a program gave.
struct Run {
  double startMs = 0;
  double frameMs = 0;
  double closeMs = 0;
  double peakMiB = 0;
  double cpuMs = 0;
};

struct Figures {
  Samples start, frame, close, peak, cpu;
  void Add(const Run& r) {
    start.Add(r.startMs);
    frame.Add(r.frameMs);
    close.Add(r.closeMs);
    peak.Add(r.peakMiB);
    cpu.Add(r.cpuMs);
  }
};

std::string ListRow(int i) {
  return "to-do item number " + std::to_string(1000000 + i) + " of the list\r\n";
}

void WriteLists(const fs::path& dir, int rows) {
  fs::create_directories(dir);
  std::ofstream pending(dir / "daiban.txt", std::ios::binary | std::ios::trunc);
  for (int i = 0; i < rows; ++i) pending << ListRow(i);
  std::ofstream(dir / "wancheng.txt", std::ios::binary | std::ios::trunc);
  if (!pending) Die("cannot write the lists in " + dir.string());
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// A daemon of our own, ended with the benchmark: started with `args`, it writes one line (the
// display's number, the bus's address) to file descriptor 3 once it is ready.
class Daemon {
 public:
  explicit Daemon(std::vector<std::string> args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) Die("pipe");
    pid_ = fork();
    if (pid_ < 0) Die("fork");
    if (pid_ == 0) {
      dup2(fds[1], 3);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line_ += c;
    close(fds[0]);
    if (line_.empty()) Die(args[0] + " did not start");
  }
  ~Daemon() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Line() const { return line_; }

 private:
  pid_t pid_ = -1;
  std::string line_;
};

// The benchmark's own X client: sees windows mapped and drawn on the root window, asks who has
// the keyboard focus, and types.
class Observer {
 public:
  explicit Observer(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) Die("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);

    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!damage || !damage->present) Die("the X server has no DAMAGE extension");
    damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    // Damage on the root window reports drawing into every window on it.
    const xcb_damage_damage_t d = xcb_generate_id(c_);
    xcb_damage_create(c_, d, root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);

    altKey_ = Keycode(0xffe9);  // Alt_L
    f4Key_ = Keycode(0xffc1);   // F4
    // The pointer stays out of the windows' way, so that no cursor is drawn over them.
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(c_);
  }
  ~Observer() { xcb_disconnect(c_); }

  int Fd() const { return xcb_get_file_descriptor(c_); }

  // Handles what has arrived; records when a window was mapped and first drawn into.
  void Drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      const uint8_t type = e->response_type & 0x7f;
      if (type == XCB_MAP_NOTIFY) {
        auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
        if (!window_ && !map->override_redirect) {
          window_ = map->window;
          mappedAt_ = Clock::now();
        }
      } else if (type == XCB_DESTROY_NOTIFY) {
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window == window_) destroyed_ = true;
      } else if (type == damageEvent_) {
        auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(e);
        if (window_ && !drawnAt_ && damage->area.width > 0 && damage->area.height > 0)
          drawnAt_ = Clock::now();
      }
      free(e);
    }
    if (xcb_connection_has_error(c_)) Die("lost the X connection");
  }

  void Reset() {
    window_ = 0;
    destroyed_ = false;
    mappedAt_.reset();
    drawnAt_.reset();
  }
  bool Destroyed() const { return destroyed_; }
  std::optional<Clock::time_point> MappedAt() const { return mappedAt_; }
  std::optional<Clock::time_point> DrawnAt() const { return drawnAt_; }

  bool Focused() {
    xcb_get_input_focus_reply_t* r =
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const bool focused = r && r->focus == window_;
    free(r);
    return focused;
  }

  void AltF4() {
    xcb_test_fake_input(c_, XCB_KEY_PRESS, altKey_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_PRESS, f4Key_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, f4Key_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, altKey_, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_flush(c_);
  }

 private:
  xcb_keycode_t Keycode(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr);
    if (!r) Die("no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    xcb_keycode_t code = 0;
    for (int k = 0; k < count && !code; ++k)
      for (int s = 0; s < r->keysyms_per_keycode; ++s)
        if (syms[k * r->keysyms_per_keycode + s] == keysym) code = first + k;
    free(r);
    if (!code) Die("no key for a keysym the benchmark types");
    return code;
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  uint8_t damageEvent_ = 0;
  xcb_keycode_t altKey_ = 0;
  xcb_keycode_t f4Key_ = 0;
  xcb_window_t window_ = 0;
  bool destroyed_ = false;
  std::optional<Clock::time_point> mappedAt_;
  std::optional<Clock::time_point> drawnAt_;
};

std::vector<std::string> ChildEnvironment(const std::string& display, const std::string& bus,
                                          const fs::path& runtime) {
  // Nothing that would point the program at another display or an input-method framework.
  const std::vector<std::string> dropped = {"DISPLAY",         "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                            "XDG_RUNTIME_DIR", "QT_IM_MODULE",    "XMODIFIERS",
                                            "GTK_IM_MODULE",   "XAUTHORITY",      "PWD"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::find(dropped.begin(), dropped.end(), entry.substr(0, entry.find('='))) ==
        dropped.end())
      env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);
  return env;
}

int PidFd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Waits until the observer has seen `done`, the child ended, or the time is up.
template <class Done>
bool WaitFor(Observer& x, int pidfd, Done done) {
  const auto deadline = Clock::now() + kTimeout;
  for (;;) {
    x.Drain();
    if (done()) return true;
    pollfd fds[2] = {{x.Fd(), POLLIN, 0}, {pidfd, POLLIN, 0}};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) Die("poll");
    if (fds[1].revents) {
      x.Drain();
      return done();
    }
  }
}

// Starts a program in `dir`, measures it, and closes it with Alt+F4.
Run Measure(Observer& x, const std::string& program, const fs::path& dir,
            const std::vector<std::string>& env) {
  const std::string pwd = "PWD=" + dir.string();
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(const_cast<char*>(pwd.c_str()));
  envp.push_back(nullptr);
  x.Reset();

  // fork, not vfork: the child's peak memory must not count the benchmark's own.
  const auto begin = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  const int pidfd = PidFd(pid);
  if (pidfd < 0) Die("pidfd_open");
  auto fail = [&](const std::string& what) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    Die(program + " in " + dir.string() + ": " + what);
  };

  if (!WaitFor(x, pidfd, [&] { return x.DrawnAt().has_value(); }))
    fail("no window was mapped and drawn");
  Run run;
  run.startMs = Ms(*x.MappedAt() - begin);
  run.frameMs = Ms(*x.DrawnAt() - begin);

  // Keys reach the window only once it holds the focus, which it takes itself.
  const auto focusDeadline = Clock::now() + kTimeout;
  while (!x.Focused()) {
    if (Clock::now() > focusDeadline) fail("the window never took the keyboard focus");
    usleep(500);
  }
  const auto closeAt = Clock::now();
  x.AltF4();
  pollfd p{pidfd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(Ms(kTimeout))) <= 0) fail("Alt+F4 did not end it");
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) fail("wait4");
  run.closeMs = Ms(Clock::now() - closeAt);
  close(pidfd);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("did not exit with 0");
  run.peakMiB = usage.ru_maxrss * 1024.0 / kMiB;
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  // The server has let the window go before the next run looks for a new one.
  if (!WaitFor(x, -1, [&] { return x.Destroyed(); })) Die("the window outlived its process");
  return run;
}

// The file read as a program reads it: open, into fresh memory, close.
double ReadFloorMs(const fs::path& file) {
  const auto begin = Clock::now();
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) Die("cannot open " + file.string());
  const std::size_t size = static_cast<std::size_t>(st.st_size);
  void* buffer =
      size ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
           : nullptr;
  if (buffer == MAP_FAILED) Die("mmap");
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n <= 0) Die("cannot read " + file.string());
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  const double ms = Ms(Clock::now() - begin);
  if (buffer) munmap(buffer, size);
  return ms;
}

// The same bytes written to a new file of the same directory and synced.
double WriteFloorMs(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path copy = file.parent_path() / "floor-copy.tmp";
  const auto begin = Clock::now();
  const int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("cannot create " + copy.string());
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Die("cannot write " + copy.string());
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 || close(fd) != 0) Die("cannot sync " + copy.string());
  const double ms = Ms(Clock::now() - begin);
  fs::remove(copy);
  return ms;
}

std::string Spread(const Samples& s, const char* format) {
  char median[32], low[32], high[32], out[112];
  std::snprintf(median, sizeof median, format, s.Median());
  std::snprintf(low, sizeof low, format, s.Min());
  std::snprintf(high, sizeof high, format, s.Max());
  std::snprintf(out, sizeof out, "%s [%s..%s]", median, low, high);
  return out;
}

std::string RowsName(int rows) {
  if (rows >= 1000000 && rows % 1000000 == 0) return std::to_string(rows / 1000000) + "M";
  if (rows >= 1000 && rows % 1000 == 0) return std::to_string(rows / 1000) + "K";
  return std::to_string(rows);
}

// "+ 3.2" or "- 0.4": what a figure adds to its baseline.
std::string Plus(double v, const char* unit) {
  char out[48];
  std::snprintf(out, sizeof out, "%c %.1f %s", v < 0 ? '-' : '+', std::fabs(v), unit);
  return out;
}

const char* Verdict(bool met) {
  return met ? "meets the bar" : "MISSES the bar";
}

// Where a figure made of medians lies in 90% of resamplings of the runs: how much of a figure
// near its bar is the luck of these runs. A resampling keeps each run whole (its measurement of
// every program and floor together), as the runs were taken one after the other.
std::string Interval(int runs, const std::function<double(const std::vector<std::size_t>&)>& figure,
                     const char* format) {
  constexpr int kResamplings = 2000;
  std::mt19937 random(12345);
  std::uniform_int_distribution<std::size_t> pick(0, static_cast<std::size_t>(runs) - 1);
  std::vector<std::size_t> sample(static_cast<std::size_t>(runs));
  std::vector<double> figures;
  figures.reserve(kResamplings);
  for (int i = 0; i < kResamplings; ++i) {
    for (std::size_t& r : sample) r = pick(random);
    figures.push_back(figure(sample));
  }
  std::sort(figures.begin(), figures.end());
  char low[32], high[32];
  std::snprintf(low, sizeof low, format, figures[kResamplings / 20]);
  std::snprintf(high, sizeof high, format, figures[kResamplings - 1 - kResamplings / 20]);
  return std::string("; in 90% of resamplings ") + low + ".." + high;
}

// The figures of one build of the program at every row count, against the floors.
void Report(const std::string& name, const std::map<int, Figures>& ours, const Figures& floorWindow,
            const std::map<int, Samples>& readFloor, const std::map<int, Samples>& writeFloor,
            const std::map<int, double>& fileMiB, int runs) {
  const Figures& empty = ours.at(0);
  using Runs = std::vector<std::size_t>;
  std::printf("%s, empty lists\n", name.c_str());
  std::printf(
      "  start        %s ms = %.2f x the empty window's (bar 1.5 x: %s%s)\n",
      Spread(empty.start, "%.1f").c_str(), empty.start.Median() / floorWindow.start.Median(),
      Verdict(empty.start.Median() <= 1.5 * floorWindow.start.Median()),
      Interval(
          runs,
          [&](const Runs& r) { return empty.start.MedianOf(r) / floorWindow.start.MedianOf(r); },
          "%.2f")
          .c_str());
  std::printf("  first frame  %s ms = %.2f x the empty window's\n",
              Spread(empty.frame, "%.1f").c_str(),
              empty.frame.Median() / floorWindow.frame.Median());
  std::printf(
      "  peak RSS     %s MiB = empty window %s (bar + 6 MiB: %s%s)\n",
      Spread(empty.peak, "%.1f").c_str(),
      Plus(empty.peak.Median() - floorWindow.peak.Median(), "MiB").c_str(),
      Verdict(empty.peak.Median() - floorWindow.peak.Median() <= 6.0),
      Interval(
          runs,
          [&](const Runs& r) { return empty.peak.MedianOf(r) - floorWindow.peak.MedianOf(r); },
          "%+.2f MiB")
          .c_str());
  std::printf("  close        %s ms = %.2f x the empty window's\n",
              Spread(empty.close, "%.1f").c_str(),
              empty.close.Median() / floorWindow.close.Median());
  std::printf("  CPU          %s ms = %.2f x the empty window's\n\n",
              Spread(empty.cpu, "%.1f").c_str(), empty.cpu.Median() / floorWindow.cpu.Median());

  for (const auto& [rows, f] : ours) {
    if (rows == 0) continue;
    const double read = readFloor.at(rows).Median();
    const double write = writeFloor.at(rows).Median();
    const double file = fileMiB.at(rows);
    const double startExtra = f.start.Median() - empty.start.Median();
    const double frameExtra = f.frame.Median() - empty.frame.Median();
    const double peakExtra = f.peak.Median() - empty.peak.Median();
    const double closeExtra = f.close.Median() - empty.close.Median();
    const double cpuExtra = f.cpu.Median() - empty.cpu.Median();
    std::printf(
        "%s, %s rows (daiban.txt %.2f MiB); floors: page-cache read %s ms, "
        "write + fsync %s ms\n",
        name.c_str(), RowsName(rows).c_str(), file, Spread(readFloor.at(rows), "%.2f").c_str(),
        Spread(writeFloor.at(rows), "%.1f").c_str());
    std::printf("  start        %s ms = empty lists %s = %.2f x the read",
                Spread(f.start, "%.1f").c_str(), Plus(startExtra, "ms").c_str(), startExtra / read);
    if (rows == 1000000)
      std::printf(
          " (bar + 35 ms: %s%s)", Verdict(startExtra <= 35.0),
          Interval(
              runs, [&](const Runs& r) { return f.start.MedianOf(r) - empty.start.MedianOf(r); },
              "%+.1f ms")
              .c_str());
    std::printf("\n  first frame  %s ms = empty lists %s = %.2f x the read\n",
                Spread(f.frame, "%.1f").c_str(), Plus(frameExtra, "ms").c_str(), frameExtra / read);
    std::printf("  peak RSS     %s MiB = empty lists %s = %.2f x the file",
                Spread(f.peak, "%.1f").c_str(), Plus(peakExtra, "MiB").c_str(), peakExtra / file);
    if (rows == 1000000)
      std::printf(
          " (bar 1.25 x: %s%s)", Verdict(peakExtra <= 1.25 * file),
          Interval(
              runs,
              [&](const Runs& r) { return (f.peak.MedianOf(r) - empty.peak.MedianOf(r)) / file; },
              "%.2f")
              .c_str());
    std::printf("\n  close        %s ms = empty lists %s = %.2f x write + fsync",
                Spread(f.close, "%.1f").c_str(), Plus(closeExtra, "ms").c_str(),
                closeExtra / write);
    if (rows == 1000000)
      std::printf(" (bar 1.2 x: %s%s)", Verdict(closeExtra <= 1.2 * write),
                  Interval(
                      runs,
                      [&](const Runs& r) {
                        return (f.close.MedianOf(r) - empty.close.MedianOf(r)) /
                               writeFloor.at(rows).MedianOf(r);
                      },
                      "%.2f")
                      .c_str());
    std::printf("\n  CPU          %s ms = empty lists %s = %.2f x the read and the write\n\n",
                Spread(f.cpu, "%.1f").c_str(), Plus(cpuExtra, "ms").c_str(),
                cpuExtra / (read + write));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 11;
  std::vector<int> rowCounts = {0, 1000, 100000, 1000000};
  // The program, and any other build of it to measure beside it in the same runs.
  std::vector<std::string> programs = {BRENVIK_PROGRAM};
  std::vector<std::string> names = {"Brenvik"};
  std::string emptyWindow = BRENVIK_EMPTY_WINDOW;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    } else if (option == "--rows") {
      rowCounts.clear();
      for (std::size_t at = 0; at <= value.size();) {
        const std::size_t comma = std::min(value.find(',', at), value.size());
        rowCounts.push_back(std::atoi(value.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
    } else if (option == "--program") {
      programs.front() = value;
    } else if (option == "--compare") {
      const std::size_t equals = value.find('=');
      programs.push_back(equals == std::string::npos ? value : value.substr(equals + 1));
      names.push_back(equals == std::string::npos ? "Compared build " + value
                                                  : value.substr(0, equals));
    } else if (option == "--empty-window") {
      emptyWindow = value;
    } else {
      Die("unknown option " + option);
    }
  }
  if (std::find(rowCounts.begin(), rowCounts.end(), 0) == rowCounts.end())
    rowCounts.insert(rowCounts.begin(), 0);
  std::sort(rowCounts.begin(), rowCounts.end());

  const fs::path work = fs::temp_directory_path() / ("brenvik-whole-" + std::to_string(getpid()));
  fs::remove_all(work);
  const fs::path runtime = work / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  std::map<int, fs::path> dirs;
  std::map<int, double> fileMiB;
  for (int rows : rowCounts) {
    dirs[rows] = work / ("rows-" + std::to_string(rows));
    WriteLists(dirs[rows], rows);
    fileMiB[rows] = fs::file_size(dirs[rows] / "daiban.txt") / kMiB;
  }
  const fs::path emptyDir = work / "empty-window";
  fs::create_directories(emptyDir);

  const std::string loadBefore = LoadAverage();
  // As on a desktop: an X server and a session bus, here without a window manager.
  const Daemon xvfb(
      {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
  const std::string display = ":" + xvfb.Line();
  const Daemon bus({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"});
  Observer x(display);
  const std::vector<std::string> env = ChildEnvironment(display, bus.Line(), runtime);

  Figures floorWindow;
  std::vector<std::map<int, Figures>> ours(programs.size());
  std::map<int, Samples> readFloor, writeFloor;
  // One start of each first, not counted: the page cache and the X server settle.
  Measure(x, emptyWindow, emptyDir, env);
  for (const std::string& program : programs)
    for (int rows : rowCounts) Measure(x, program, dirs[rows], env);
  for (int r = 0; r < runs; ++r) {
    floorWindow.Add(Measure(x, emptyWindow, emptyDir, env));
    for (int rows : rowCounts) {
      const fs::path file = dirs[rows] / "daiban.txt";
      for (std::size_t p = 0; p < programs.size(); ++p) {
        ours[p][rows].Add(Measure(x, programs[p], dirs[rows], env));
        if (fs::file_size(file) != static_cast<std::uintmax_t>(rows) * ListRow(0).size())
          Die("daiban.txt of " + RowsName(rows) + " rows changed size at the close");
      }
      readFloor[rows].Add(ReadFloorMs(file));
      writeFloor[rows].Add(WriteFloorMs(file));
    }
  }
  const std::string loadAfter = LoadAverage();
  fs::remove_all(work);

  std::printf(
      "Whole program under Xvfb (%s) with a session bus, no window manager: median "
      "[lowest..highest] of %d interleaved runs each.\n",
      display.c_str(), runs);
  std::printf("Load average (1, 5, 15 min) before: %s, after: %s; %ld processors.\n\n",
              loadBefore.c_str(), loadAfter.c_str(), sysconf(_SC_NPROCESSORS_ONLN));

  std::printf("Floor: empty frameless Qt window (bench/empty_window)\n");
  std::printf("  start %s ms, first frame %s ms, peak RSS %s MiB, close %s ms, CPU %s ms\n\n",
              Spread(floorWindow.start, "%.1f").c_str(), Spread(floorWindow.frame, "%.1f").c_str(),
              Spread(floorWindow.peak, "%.1f").c_str(), Spread(floorWindow.close, "%.1f").c_str(),
              Spread(floorWindow.cpu, "%.1f").c_str());
  for (std::size_t p = 0; p < programs.size(); ++p)
    Report(names[p], ours[p], floorWindow, readFloor, writeFloor, fileMiB, runs);
  return 0;
}
