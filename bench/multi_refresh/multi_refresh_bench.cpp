// multi_refresh_info over 5,000 simulated servers (retries 0), each on its own
// loopback host, served by one a2s-sim process, and qstat (`quakestat -a2s`)
// asking the same servers in the same run, twice before each refresh run:
// unpaced (`-sendinterval 0`, as the refresh sends) and at its default pacing
// (a 5 ms wait between sends, which costs it CPU of its own).
// Figures:
//  - CPU time of this process per answered server, against qstat's unpaced
//    (judged) and paced (printed), each summed over all its runs;
//  - wall time, against the ideal: the longer of the query rounds that the
//    in-flight cap and the simulator's reply time allow, and the bound of the
//    batch emitter, which drains the done channel (255 records plus one
//    waiting sender per running task) once per 250 ms;
//  - the blocking pool's peak thread count, against the in-flight cap.
// Also printed, not judged: the same queries made by MAX_IN_FLIGHT plain
// threads (what the machine allows) and the process's peak thread count.
//
//   multi_refresh_bench [--servers N] [--delay-ms D] [--runs R] [--no-raw]
//
// D is the simulator's delay before each reply datagram (0: at once).
// MORVANE_BENCH_SMOKE=1: 300 servers, one run, no plain-thread run.
// The servers sit on fixed loopback addresses (127.0.10.1 onward, port
// 27016): run it inside a private network namespace when another run may be
// active, e.g. unshare -n bash -c 'ip link set lo up && multi_refresh_bench'.
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_report.hpp"
#include "platform/runtime/runtime.hpp"
#include "query/info.hpp"
#include "service/servers/multi_refresh.hpp"
#include "service/servers/server_cache.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace svc = morvane::service;
namespace bench = morvane::bench;

// Hosts 127.0.X.Y, all on query port 27016.
std::string host_of(std::size_t i) { return fmt::format("127.0.{}.{}", 10 + i / 250, 1 + i % 250); }
std::string key_of(std::size_t i) { return host_of(i) + ":27016"; }

template <class T>
T run(morvane::rt::awaitable<T> task) {
  return boost::asio::co_spawn(morvane::rt::workers(), std::move(task), boost::asio::use_future)
      .get();
}

double seconds(rusage u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return seconds(u);
}

double system_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

double context_switches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_nvcsw + u.ru_nivcsw);
}

// A child process with its standard output in a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

std::optional<Child> spawn_child(std::vector<std::string> args) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  const int rc = posix_spawnp(&c.pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  c.out = fds[0];
  return c;
}

class SimProcess {
 public:
  bool start(const std::filesystem::path& dir, std::size_t n, unsigned delay_ms) {
    const auto world = (dir / "world.json").string();
    {
      std::ofstream out(world);
      out << R"({"servers":[)";
      for (std::size_t i = 0; i < n; ++i) {
        out << (i ? "," : "")
            << fmt::format(
                   R"({{"host":"{}","query_port":27016,"name":"Bench {}","map":"chernarusplus",)"
                   R"("players":10,"slots":60,"behaviour":"{}","delay_ms":{},"reply":"auto"}})",
                   host_of(i), i, delay_ms ? "slow" : "answers", delay_ms);
      }
      out << "]}";
    }
    auto child = spawn_child({A2S_SIM_PATH, "--world", world});
    if (!child) return false;
    pid_ = child->pid;
    // Wait for its "ready" line.
    std::string line;
    char c;
    while (read(child->out, &c, 1) == 1 && c != '\n') line.push_back(c);
    close(child->out);
    return line.starts_with("ready");
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// qstat over the same servers, at the same concurrency: its CPU time (and
// the part of it in the kernel), context switches and the number of servers
// it got an answer from.
struct QstatRun {
  double cpu_s = 0;
  double system_s = 0;
  double switches = 0;
  double wall_s = 0;
  std::size_t answered = 0;
};

// `send_interval_ms` empty: qstat's default pacing.
std::optional<QstatRun> run_qstat(const std::filesystem::path& dir, std::size_t n,
                                  std::optional<int> send_interval_ms) {
  const auto hosts = (dir / "qstat-hosts.txt").string();
  {
    std::ofstream out(hosts);
    for (std::size_t i = 0; i < n; ++i) out << "A2S " << key_of(i) << "\n";
  }
  std::vector<std::string> args{
      "quakestat", "-nocfg", "-f",       hosts, "-maxsim", std::to_string(svc::MAX_IN_FLIGHT),
      "-retry",    "1",      "-timeout", "30",  "-raw",    ","};
  if (send_interval_ms) {
    args.push_back("-sendinterval");
    args.push_back(std::to_string(*send_interval_ms));
  }
  const auto t0 = Clock::now();
  auto child = spawn_child(std::move(args));
  if (!child) return std::nullopt;
  std::string text;
  char buf[65536];
  for (ssize_t got; (got = read(child->out, buf, sizeof buf)) > 0;)
    text.append(buf, std::size_t(got));
  close(child->out);
  int status = 0;
  rusage usage{};
  if (wait4(child->pid, &status, 0, &usage) != child->pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  QstatRun r;
  r.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu_s = seconds(usage);
  r.system_s = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
  r.switches = double(usage.ru_nvcsw + usage.ru_nivcsw);
  // An answered server's line: type, address, name, map, ...; others say
  // DOWN or TIMEOUT after the address.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (std::count(line.begin(), line.end(), ',') >= 4) ++r.answered;
  }
  return r;
}

// Counts the records of every batch event (each record has one "name").
struct CountingApp : svc::AppHandle {
  std::atomic<std::size_t> records{0};
  void emit_all(std::string_view, std::string json) override {
    std::size_t n = 0;
    for (auto at = json.find("\\\"name\\\""); at != std::string::npos;
         at = json.find("\\\"name\\\"", at + 1)) {
      ++n;
    }
    records.fetch_add(n);
  }
};

// Samples the process's thread count from /proc while it runs, rarely, and
// tells the CPU time the sampling took, which is the bench's, not the
// refresh's (reading /proc/self/status walks every thread).
class ThreadSampler {
 public:
  ThreadSampler() : thread_([this] { loop(); }) {}
  ~ThreadSampler() { stop(); }
  // Ends the sampling; its CPU time is known from then on.
  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
  }
  std::size_t peak() const { return peak_.load(); }
  double cpu_seconds() const { return cpu_s_.load(); }

 private:
  void loop() {
    while (!stop_) {
      std::ifstream status("/proc/self/status");
      std::string key;
      while (status >> key) {
        if (key == "Threads:") {
          std::size_t n;
          status >> n;
          peak_ = std::max(peak_.load(), n - 1);  // not counting the sampler
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    cpu_s_ = double(used.tv_sec) + double(used.tv_nsec) / 1e9;
  }
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> peak_{0};
  std::atomic<double> cpu_s_{0};
  std::thread thread_;
};

// Voluntary and involuntary context switches of each thread of this process
// (by thread id), from /proc/self/task/*/status.
using ThreadSwitches = std::map<pid_t, std::pair<double, double>>;

ThreadSwitches thread_switches() {
  ThreadSwitches out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream status(task.path() / "status");
    double voluntary = 0, involuntary = 0;
    for (std::string key; status >> key;) {
      if (key == "voluntary_ctxt_switches:") status >> voluntary;
      if (key == "nonvoluntary_ctxt_switches:") status >> involuntary;
    }
    out[pid_t(std::atol(task.path().filename().c_str()))] = {voluntary, involuntary};
  }
  return out;
}

// The worker pool's thread ids: one task per worker, each held until all
// have started, so that each runs on a thread of its own.
std::set<pid_t> worker_thread_ids() {
  const std::size_t n = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  std::barrier<> all_started(std::ptrdiff_t(n + 1));
  std::mutex mutex;
  std::set<pid_t> ids;
  for (std::size_t i = 0; i < n; ++i) {
    boost::asio::post(morvane::rt::workers(), [&] {
      {
        std::lock_guard lock(mutex);
        ids.insert(pid_t(gettid()));
      }
      all_started.arrive_and_wait();
    });
  }
  all_started.arrive_and_wait();
  std::lock_guard lock(mutex);
  return ids;
}

// The context switches made between two readings by the worker threads, by
// the other threads (the blocking pool's) and by the main thread: voluntary
// (a wait) and involuntary (preempted) for each. Only threads alive at the
// second reading are counted: the bench's thread sampler, joined before it,
// and any thread that ended during the run are not.
struct SwitchesByRole {
  std::pair<double, double> workers, others, main;
  void add(const ThreadSwitches& before, const ThreadSwitches& after,
           const std::set<pid_t>& worker_ids) {
    for (const auto& [tid, now] : after) {
      const auto it = before.find(tid);
      const std::pair<double, double> then = it == before.end() ? std::pair{0.0, 0.0} : it->second;
      auto& role = tid == getpid() ? main : worker_ids.contains(tid) ? workers : others;
      role.first += now.first - then.first;
      role.second += now.second - then.second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::smoke_mode();
  std::size_t servers = smoke ? 300 : 5000;
  unsigned delay_ms = 0;
  int runs = smoke ? 1 : 3;
  bool raw = !smoke;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--servers") && i + 1 < argc) {
      servers = std::strtoul(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--delay-ms") && i + 1 < argc) {
      delay_ms = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--no-raw")) {
      raw = false;
    } else {
      std::fprintf(stderr, "usage: %s [--servers N] [--delay-ms D] [--runs R] [--no-raw]\n",
                   argv[0]);
      return 2;
    }
  }

  const auto dir =
      std::filesystem::temp_directory_path() / fmt::format("multi-refresh-bench-{}", getpid());
  std::filesystem::create_directories(dir);
  struct RemoveDir {
    std::filesystem::path p;
    ~RemoveDir() {
      std::error_code ec;
      std::filesystem::remove_all(p, ec);
    }
  } remove_dir{dir};

  SimProcess sim;
  if (!sim.start(dir, servers, delay_ms)) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < servers; ++i) {
    morvane::query::Server s;
    s.host = host_of(i);
    s.query_port = 27016;
    s.name = "Listed";
    run(svc::put_server(s));
    keys.push_back(key_of(i));
  }

  // The simulator's reply time: one whole info query (challenge included),
  // the median of a few made one after another.
  std::vector<double> rtt;
  for (int i = 0; i < 21; ++i) {
    const auto t0 = Clock::now();
    auto reply = morvane::query::fetch_info(keys[std::size_t(i) * 97 % keys.size()]);
    if (!reply) {
      std::fprintf(stderr, "a simulated server did not answer\n");
      return 1;
    }
    rtt.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::nth_element(rtt.begin(), rtt.begin() + rtt.size() / 2, rtt.end());
  const double reply_s = rtt[rtt.size() / 2];
  const double rounds = std::ceil(double(servers) / double(svc::MAX_IN_FLIGHT));
  const double query_bound_s = rounds * reply_s;
  const double per_tick = double(svc::CHANNEL_CAPACITY + svc::MAX_IN_FLIGHT);
  const double emitter_bound_s = std::ceil(double(servers) / per_tick) *
                                 std::chrono::duration<double>(svc::BATCH_INTERVAL).count();
  const double ideal_s = std::max(query_bound_s, emitter_bound_s);

  // The same queries made by MAX_IN_FLIGHT plain threads, with no service
  // around them: what this machine and the simulator allow.
  std::optional<double> raw_s;
  double raw_cpu_us = 0, raw_switches = 0;
  if (raw) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const double c0 = cpu_seconds();
    const double s0 = context_switches();
    const auto t0 = Clock::now();
    for (std::size_t t = 0; t < svc::MAX_IN_FLIGHT; ++t) {
      threads.emplace_back([&] {
        for (std::size_t i; (i = next.fetch_add(1)) < keys.size();)
          (void)morvane::query::fetch_info(keys[i]);
      });
    }
    for (auto& th : threads) th.join();
    raw_s = std::chrono::duration<double>(Clock::now() - t0).count();
    raw_cpu_us = (cpu_seconds() - c0) / double(keys.size()) * 1e6;
    raw_switches = (context_switches() - s0) / double(keys.size());
  }

  double wall_s = 0, cpu_s = 0, system_s = 0, switches = 0;
  const std::set<pid_t> worker_ids = worker_thread_ids();
  SwitchesByRole by_role;
  std::size_t answered = 0, peak_threads = 0;
  // qstat runs unpaced and paced before each refresh, so that all three see
  // the same machine state over the whole measurement; its figures are the
  // sums of its runs.
  std::optional<QstatRun> unpaced = QstatRun{}, paced = QstatRun{};
  const auto add_qstat_run = [&](std::optional<QstatRun>& sum, std::optional<int> interval) {
    if (!sum) return;
    if (auto one = run_qstat(dir, servers, interval)) {
      sum->cpu_s += one->cpu_s;
      sum->system_s += one->system_s;
      sum->switches += one->switches;
      sum->wall_s += one->wall_s / runs;
      sum->answered += one->answered;
    } else {
      std::fprintf(stderr, "qstat (quakestat) did not run: no reference for the CPU time\n");
      sum.reset();
    }
  };
  for (int r = 0; r < runs; ++r) {
    add_qstat_run(unpaced, 0);
    add_qstat_run(paced, std::nullopt);
    auto app = std::make_shared<CountingApp>();
    const ThreadSwitches threads_before = thread_switches();
    ThreadSampler sampler;
    const double c0 = cpu_seconds();
    const double k0 = system_seconds();
    const double s0 = context_switches();
    const auto t0 = Clock::now();
    auto outcome = run(svc::multi_refresh_info(app, keys, 0));
    wall_s += std::chrono::duration<double>(Clock::now() - t0).count();
    sampler.stop();
    cpu_s += cpu_seconds() - c0 - sampler.cpu_seconds();
    system_s += system_seconds() - k0;
    switches += context_switches() - s0;
    by_role.add(threads_before, thread_switches(), worker_ids);
    peak_threads = std::max(peak_threads, sampler.peak());
    answered += app->records.load();
    if (!outcome) {
      std::fprintf(stderr, "multi_refresh_info rejected\n");
      return 1;
    }
  }
  const std::size_t peak_pool = morvane::rt::blocking_pool().peak_thread_count();
  const double wall_ms = wall_s / runs * 1e3;
  const double cpu_us = answered ? cpu_s / double(answered) * 1e6 : 0;

  std::printf("servers %zu, runs %d, answered per run %.0f\n", servers, runs,
              double(answered) / runs);
  std::printf(
      "simulator reply (info with challenge) %.3f ms; query rounds %.0f ms; emitter bound %.0f "
      "ms\n",
      reply_s * 1e3, query_bound_s * 1e3, emitter_bound_s * 1e3);
  std::printf(
      "refresh: wall %.0f ms, CPU %.1f us (%.0f %% in the kernel) and %.1f context switches per "
      "answered server, peak threads %zu (pool %zu)\n",
      wall_ms, cpu_us, cpu_s > 0 ? 100 * system_s / cpu_s : 0.0,
      answered ? switches / double(answered) : 0.0, peak_threads, peak_pool);
  if (answered) {
    const double per = double(answered);
    std::printf(
        "refresh context switches per answered server, voluntary + involuntary: worker threads "
        "%.2f + %.2f, other (blocking pool) threads %.2f + %.2f, main thread %.2f + %.2f\n",
        by_role.workers.first / per, by_role.workers.second / per, by_role.others.first / per,
        by_role.others.second / per, by_role.main.first / per, by_role.main.second / per);
  }
  for (const auto& [label, q] : {std::pair{"qstat -sendinterval 0", &unpaced},
                                 std::pair{"qstat (5 ms send interval)", &paced}}) {
    if (!*q) continue;
    const double per = double(std::max<std::size_t>(1, (*q)->answered));
    std::printf(
        "%s: wall %.0f ms, CPU %.1f us (%.0f %% in the kernel) and %.1f context switches per "
        "answered server, answered per run %.0f\n",
        label, (*q)->wall_s * 1e3, (*q)->cpu_s / per * 1e6,
        (*q)->cpu_s > 0 ? 100 * (*q)->system_s / (*q)->cpu_s : 0.0, (*q)->switches / per,
        double((*q)->answered) / runs);
  }
  if (raw_s) {
    std::printf(
        "plain threads: wall %.0f ms, CPU %.1f us and %.1f context switches per server (thread "
        "starts included)\n",
        *raw_s * 1e3, raw_cpu_us, raw_switches);
  }

  if (answered == 0) {
    std::fprintf(stderr, "no server answered\n");
    return 1;
  }
  const double cap = double(svc::MAX_IN_FLIGHT);
  const auto per_server_us = [](const std::optional<QstatRun>& q) -> std::optional<double> {
    if (!q || q->answered == 0) return std::nullopt;
    return q->cpu_s / double(q->answered) * 1e6;
  };
  const std::optional<double> unpaced_us = per_server_us(unpaced);
  const std::string n = std::to_string(servers);
  bench::print_bench_line(
      {.figure = "multi_refresh " + n + ": A2S CPU per answered server",
       .value = cpu_us,
       .unit = "us",
       .reference = unpaced_us,
       .ratio = std::nullopt,
       .goal = "<= 2.5x qstat -a2s -sendinterval 0 (unpaced, as the refresh) on the same servers",
       .pass = unpaced_us ? std::optional<bool>(cpu_us <= 2.5 * *unpaced_us) : std::nullopt});
  bench::print_bench_line(
      {.figure = "multi_refresh " + n + ": A2S CPU per answered server, against qstat paced",
       .value = cpu_us,
       .unit = "us",
       .reference = per_server_us(paced),
       .ratio = std::nullopt,
       .goal = "(not judged: qstat at its default 5 ms send interval)",
       .pass = std::nullopt});
  bench::print_bench_line({.figure = "multi_refresh " + n + ": wall",
                           .value = wall_ms,
                           .unit = "ms",
                           .reference = ideal_s * 1e3,
                           .ratio = std::nullopt,
                           .goal = "<= 1.15x the ideal (emitter drain bound or query rounds)",
                           .pass = wall_ms <= 1.15 * ideal_s * 1e3});
  bench::print_bench_line({.figure = "multi_refresh " + n + ": blocking pool peak threads",
                           .value = double(peak_pool),
                           .unit = "threads",
                           .reference = cap,
                           .ratio = std::nullopt,
                           .goal = "<= the in-flight cap + 4",
                           .pass = double(peak_pool) <= cap + 4});
  return 0;
}
