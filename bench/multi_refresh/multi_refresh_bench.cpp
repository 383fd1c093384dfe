// multi_refresh_info over 5,000 simulated servers (retries 0), each on its own
// loopback host, served by the a2s-sim process. Reports the wall time, the
// CPU time of this process per server and the peak thread count, against
// the ideal that the in-flight cap and the simulator's reply time allow:
// ceil(servers / MAX_IN_FLIGHT) rounds of one query each; and against the
// same queries made by MAX_IN_FLIGHT plain threads (what the machine allows);
// and against the bound of the batch emitter, which drains the done channel
// (255 records plus one waiting sender per running task) once per 250 ms.
//
//   multi_refresh_bench [--servers N] [--delay-ms D]
//
// D is the simulator's delay before each reply datagram (0: at once).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "query/info.hpp"
#include "service/servers/multi_refresh.hpp"
#include "service/servers/server_cache.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace svc = morvane::service;

std::size_t g_servers = 5000;
unsigned g_delay_ms = 0;

// Hosts 127.0.X.Y, all on query port 27016.
std::string host_of(std::size_t i) { return fmt::format("127.0.{}.{}", 10 + i / 250, 1 + i % 250); }

template <class T>
T run(morvane::rt::awaitable<T> task) {
  return boost::asio::co_spawn(morvane::rt::workers(), std::move(task), boost::asio::use_future).get();
}

class SimProcess {
 public:
  bool start(std::size_t n, unsigned delay_ms) {
    dir_ = std::filesystem::temp_directory_path() / fmt::format("multi-refresh-bench-{}", getpid());
    std::filesystem::create_directories(dir_);
    const auto world = (dir_ / "world.json").string();
    {
      std::ofstream out(world);
      out << R"({"servers":[)";
      for (std::size_t i = 0; i < n; ++i) {
        out << (i ? "," : "")
            << fmt::format(R"({{"host":"{}","query_port":27016,"name":"Bench {}","map":"chernarusplus",)"
                           R"("players":10,"slots":60,"behaviour":"{}","delay_ms":{},"reply":"auto"}})",
                           host_of(i), i, delay_ms ? "slow" : "answers", delay_ms);
      }
      out << "]}";
    }
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, pipe_fds[0]);
    std::string path = A2S_SIM_PATH;
    std::vector<char*> argv{path.data(), const_cast<char*>("--world"), const_cast<char*>(world.c_str()),
                            nullptr};
    const int rc = posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(pipe_fds[1]);
    if (rc != 0) return false;
    // Wait for its "ready" line.
    std::string line;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(pipe_fds[0]);
    return line.starts_with("ready");
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path dir_;
};

struct NullApp : svc::AppHandle {
  std::atomic<std::size_t> events{0};
  void emit_all(std::string_view, std::string) override { events.fetch_add(1); }
};

// Samples the process's thread count from /proc while it runs.
class ThreadSampler {
 public:
  ThreadSampler() : thread_([this] { loop(); }) {}
  ~ThreadSampler() {
    stop_ = true;
    thread_.join();
  }
  std::size_t peak() const { return peak_.load(); }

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
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> peak_{0};
  std::thread thread_;
};

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_MultiRefreshInfo(benchmark::State& state) {
  SimProcess sim;
  if (!sim.start(g_servers, g_delay_ms)) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < g_servers; ++i) {
    morvane::query::Server s;
    s.host = host_of(i);
    s.query_port = 27016;
    s.name = "Listed";
    run(svc::put_server(s));
    keys.push_back(fmt::format("{}:27016", s.host));
  }

  // The simulator's reply time: one whole info query (challenge included),
  // the median of a few made one after another.
  std::vector<double> rtt;
  for (int i = 0; i < 21; ++i) {
    const auto t0 = Clock::now();
    auto reply = morvane::query::fetch_info(keys[i * 97 % keys.size()]);
    if (!reply) {
      state.SkipWithError("a simulated server did not answer");
      return;
    }
    rtt.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::nth_element(rtt.begin(), rtt.begin() + rtt.size() / 2, rtt.end());
  const double reply_s = rtt[rtt.size() / 2];
  const double rounds = std::ceil(double(g_servers) / double(svc::MAX_IN_FLIGHT));
  const double ideal_s = rounds * reply_s;

  // The same queries made by MAX_IN_FLIGHT plain threads, with no service
  // around them: what this machine and the simulator allow.
  double raw_s = 0;
  {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const auto t0 = Clock::now();
    for (std::size_t t = 0; t < svc::MAX_IN_FLIGHT; ++t) {
      threads.emplace_back([&] {
        for (std::size_t i; (i = next.fetch_add(1)) < keys.size();) {
          benchmark::DoNotOptimize(morvane::query::fetch_info(keys[i]));
        }
      });
    }
    for (auto& th : threads) th.join();
    raw_s = std::chrono::duration<double>(Clock::now() - t0).count();
  }

  double wall = 0, cpu = 0;
  std::size_t peak_threads = 0, peak_blocking = 0, answered = 0;
  for (auto _ : state) {
    auto app = std::make_shared<NullApp>();
    ThreadSampler sampler;
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    auto outcome = run(svc::multi_refresh_info(app, keys, 0));
    const double w = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu += cpu_seconds() - c0;
    wall += w;
    state.SetIterationTime(w);
    peak_threads = std::max(peak_threads, sampler.peak());
    benchmark::DoNotOptimize(outcome);
    answered += app->events.load();
  }
  peak_blocking = morvane::rt::blocking_pool().peak_thread_count();
  const double iters = double(state.iterations());
  state.counters["servers"] = double(g_servers);
  state.counters["wall_ms"] = wall / iters * 1e3;
  state.counters["cpu_us_per_server"] = cpu / iters / double(g_servers) * 1e6;
  state.counters["peak_threads"] = double(peak_threads);
  state.counters["peak_blocking_threads"] = double(peak_blocking);
  state.counters["sim_reply_ms"] = reply_s * 1e3;
  state.counters["ideal_ms"] = ideal_s * 1e3;
  state.counters["wall_over_ideal"] = (wall / iters) / ideal_s;
  state.counters["raw_threads_ms"] = raw_s * 1e3;
  // The emitter drains the done channel once per tick: at most its capacity
  // plus the senders waiting on it (one per running task) leave per tick.
  const double per_tick = double(svc::CHANNEL_CAPACITY + svc::MAX_IN_FLIGHT);
  state.counters["emitter_bound_ms"] =
      std::ceil(double(g_servers) / per_tick) *
      std::chrono::duration<double, std::milli>(svc::BATCH_INTERVAL).count();
  state.counters["wall_over_raw"] = (wall / iters) / raw_s;
  state.counters["events_per_run"] = double(answered) / iters;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--servers") && i + 1 < argc) {
      g_servers = std::strtoul(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--delay-ms") && i + 1 < argc) {
      g_delay_ms = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::RegisterBenchmark("multi_refresh_info", BM_MultiRefreshInfo)
      ->Iterations(3)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
