// The README's recipe for spreading a collection over several machines,
// run for real: three SSH hosts, each an OpenSSH server in a network
// namespace of its own with a home folder of its own, reached only from a
// client namespace of the test's; one host goes down during its second job.
// The merged findings equal one local batch's, and the lost host's job is
// reported in the job log. Needs root; everything made is removed, also when
// the test fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/readme_recipe.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kHosts = 3;

// The recipe's lines from the README, with `hosts` for the first scan's
// host list and `left` for the second's.
std::string Recipe(const std::string& hosts, const std::string& left) {
  return ReadmeRecipe({{"8/host1,8/host2,8/host3", hosts}, {"8/host1,8/host2", left}});
}

// The namespaces, links and servers of the test, removed with it.
class Hosts {
 public:
  explicit Hosts(const fs::path& dir) : dir_(dir), prefix_("kt" + std::to_string(::getpid())) {}
  ~Hosts() {
    for (const pid_t pid : servers_) ::kill(pid, SIGTERM);
    for (const pid_t pid : servers_) ::waitpid(pid, nullptr, 0);
    for (const std::string& ns : namespaces_) {
      Shell("ip netns pids " + ns + " 2>/dev/null | xargs -r kill -9; ip netns del " + ns +
            " 2>/dev/null");
    }
  }
  Hosts(const Hosts&) = delete;
  Hosts& operator=(const Hosts&) = delete;

  std::string Client() const { return prefix_ + "c"; }
  std::string Host(int n) const { return prefix_ + "h" + std::to_string(n); }
  static std::string Address(int n) { return "10.231." + std::to_string(n) + ".2"; }

  // The client namespace and one of each host, joined by a veth pair each,
  // with a /30 of 10.231.N.0 between them and no other route.
  bool MakeNetwork() {
    if (!AddNamespace(Client())) return false;
    std::string script = "set -e; ip -n " + Client() + " link set lo up\n";
    for (int n = 1; n <= kHosts; ++n) {
      if (!AddNamespace(Host(n))) return false;
      const std::string near = prefix_ + "c" + std::to_string(n);
      const std::string far = prefix_ + "v" + std::to_string(n);
      const std::string net = "10.231." + std::to_string(n);
      script += "ip link add " + near + " netns " + Client() + " type veth peer name " + far +
                " netns " + Host(n) + "\n";
      script += "ip -n " + Client() + " addr add " + net + ".1/30 dev " + near + "\n";
      script += "ip -n " + Host(n) + " addr add " + net + ".2/30 dev " + far + "\n";
      script += "ip -n " + Client() + " link set " + near + " up\n";
      script += "ip -n " + Host(n) + " link set " + far + " up\n";
      script += "ip -n " + Host(n) + " link set lo up\n";
    }
    return Shell(script) == 0;
  }

  // sshd in host N's namespace, with a private /run and its own home folder
  // as root's (mount namespace of its own), PATH starting with `path`.
  bool StartServer(int n, const std::string& path) {
    const fs::path home = dir_ / ("home" + std::to_string(n));
    fs::create_directories(home);
    const fs::path config = dir_ / ("sshd" + std::to_string(n) + ".conf");
    std::ofstream(config) << "ListenAddress " << Address(n) << "\nPort 22\n"
                          << "HostKey " << (dir_ / "host_key").string() << "\n"
                          << "AuthorizedKeysFile " << (dir_ / "authorized_keys").string() << "\n"
                          << "PidFile " << (dir_ / ("sshd" + std::to_string(n) + ".pid")).string()
                          << "\nStrictModes no\nPasswordAuthentication no\n"
                          << "KbdInteractiveAuthentication no\nUsePAM no\n"
                          << "PermitRootLogin prohibit-password\n"
                          << "SetEnv PATH=" << path << ":/usr/bin:/bin\n";
    const std::string inside = "mount -t tmpfs tmpfs /run && mkdir /run/sshd && mount --bind " +
                               Quote(home.string()) + " /root && exec /usr/sbin/sshd -D -e -f " +
                               Quote(config.string()) + " 2>" +
                               Quote((dir_ / ("sshd" + std::to_string(n) + ".log")).string());
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string ns = Host(n);
      ::execlp("ip", "ip", "netns", "exec", ns.c_str(), "unshare", "--mount", "--propagation",
               "private", "sh", "-c", inside.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid < 0) return false;
    servers_.push_back(pid);
    // Listening once it has written its pid file.
    const fs::path pidFile = dir_ / ("sshd" + std::to_string(n) + ".pid");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(pidFile)) {
      if (std::chrono::steady_clock::now() > until || ::waitpid(pid, nullptr, WNOHANG) != 0) {
        return false;
      }
      ::usleep(10000);
    }
    return true;
  }

 private:
  bool AddNamespace(const std::string& ns) {
    if (Shell("ip netns add " + ns) != 0) return false;
    namespaces_.push_back(ns);
    return true;
  }

  fs::path dir_;
  std::string prefix_;
  std::vector<std::string> namespaces_;
  std::vector<pid_t> servers_;
};

// The records of each item without the drives' host paths and the times,
// which differ between a host's copy and the local image: `where`, the
// folder the images/ folder was in, is taken out of every path.
std::map<std::string, std::vector<json>> ByItem(const fs::path& findings,
                                                const std::string& where) {
  std::map<std::string, std::vector<json>> out;
  std::ifstream in(findings);
  for (std::string line; std::getline(in, line);) {
    for (size_t at; (at = line.find(where)) != std::string::npos;) line.erase(at, where.size());
    json record = json::parse(line);
    record.erase("elapsed_s");
    record.erase("peak_rss_kb");
    if (record.contains("drives")) {
      for (json& drive : record["drives"]) drive.erase("path");
    }
    out[record["item"].get<std::string>()].push_back(std::move(record));
  }
  return out;
}

TEST(ManyHosts, TheRecipeOverThreeSshHostsEqualsOneLocalBatch) {
  KESTRUM_REQUIRE_TOOLS("ip", "unshare", "ssh", "ssh-keygen", "parallel", "rsync", "jq", "mkfs.fat",
                        "mcopy", "timeout");
  if (!fs::exists("/usr/sbin/sshd")) {
    if (InCi()) GTEST_FAIL() << "not installed: /usr/sbin/sshd (openssh-server)";
    GTEST_SKIP() << "not installed: /usr/sbin/sshd; skipped outside CI, a failure in CI";
  }
  if (::geteuid() != 0) {
    if (InCi()) GTEST_FAIL() << "network namespaces need root";
    GTEST_SKIP() << "network namespaces need root; skipped outside CI, a failure in CI";
  }
  const std::string recipe = Recipe("1/host1,1/host2,1/host3", "1/host1,1/host2");
  ASSERT_FALSE(recipe.empty()) << "the README has no recipe for GNU parallel";

  TempDir dir;
  const fs::path d = dir.path();
  dir.Mkdir("images");
  const std::string sick = dir.Write("sick.com", SignatureFile()).string();
  std::vector<std::string> images;
  for (int i = 0; i < 9; ++i) {
    const std::string image = "images/d" + std::to_string(i) + ".img";
    MakeFatImage((d / image).string(), 1440, 12);
    if (i % 3 == 0) {
      ASSERT_EQ(
          0, Shell("mcopy -i " + Quote((d / image).string()) + " " + Quote(sick) + " ::/SICK.COM"));
    }
    images.push_back(image);
  }
  fs::remove(sick);

  // One local batch of the same images, for comparison.
  std::string local = "cd " + Quote(dir.str()) + " && TMPDIR=" + Quote(dir.str()) + " " +
                      Quote(KESTRUM_BINARY) + " batch --findings local.jsonl";
  for (const std::string& image : images) local += " " + image;
  ASSERT_EQ(Shell(local + " 2>/dev/null"), 1) << "local batch: an infection found";

  Hosts hosts(d);
  ASSERT_TRUE(hosts.MakeNetwork());
  ASSERT_EQ(0, Shell("ssh-keygen -q -t ed25519 -N '' -f " + Quote((d / "client_key").string()) +
                     " && ssh-keygen -q -t ed25519 -N '' -f " + Quote((d / "host_key").string()) +
                     " && cp " + Quote((d / "client_key.pub").string()) + " " +
                     Quote((d / "authorized_keys").string())));
  const std::string bin = fs::path(KESTRUM_BINARY).parent_path().string();
  // Host 3 goes down during its second job: its server ends, and so does
  // the job, as when a machine is lost.
  fs::create_directories(d / "lost");
  {
    std::ofstream(d / "lost/kestrum")
        << "#!/bin/sh\nif mkdir " << Quote((d / "lost/once").string()) << " 2>/dev/null; then exec "
        << Quote(KESTRUM_BINARY) << " \"$@\"; fi\n"
        << "kill $(cat " << Quote((d / "sshd3.pid").string()) << ")\nexit 255\n";
  }
  fs::permissions(d / "lost/kestrum", fs::perms::owner_all);
  for (int n = 1; n <= kHosts; ++n) {
    ASSERT_TRUE(hosts.StartServer(n, n == 3 ? (d / "lost").string() + ":" + bin : bin))
        << "sshd " << n;
  }
  {
    std::ofstream config(d / "ssh_config");
    for (int n = 1; n <= kHosts; ++n) {
      config << "Host host" << n << "\n  HostName " << Hosts::Address(n) << "\n";
    }
    config << "Host *\n  User root\n  IdentityFile " << (d / "client_key").string()
           << "\n  IdentitiesOnly yes\n  StrictHostKeyChecking no\n"
           << "  UserKnownHostsFile /dev/null\n  LogLevel ERROR\n  BatchMode yes\n"
           << "  ConnectTimeout 5\n";
  }
  dir.Write("recipe.sh", recipe);
  dir.Write("home/.parallel/will-cite", "");
  const auto start = std::chrono::steady_clock::now();
  const std::string counts =
      ShellOutput("cd " + Quote(dir.str()) + " && timeout 180 ip netns exec " + hosts.Client() +
                  " env HOME=" + Quote((d / "home").string()) + " PARALLEL_SSH=" +
                  Quote("ssh -F " + (d / "ssh_config").string()) + " sh recipe.sh 2>recipe.err");
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(counts, "      6 clean\n      3 infected\n") << recipe << dir.Read("recipe.err");
  std::printf("[ many hosts ] %zu images over %d hosts, one lost: %.2f s, %.1f images/s\n",
              images.size(), kHosts, took, static_cast<double>(images.size()) / took);

  EXPECT_EQ(ByItem(d / "findings.jsonl", "/root/"), ByItem(d / "local.jsonl", dir.str() + "/"));
  // The lost host's failed job is in the log, and so is its run again.
  std::ifstream log(d / "scan.log");
  int lost = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("\thost3\t") != std::string::npos && line.find("\t255\t") != std::string::npos) {
      ++lost;
    }
  }
  EXPECT_GE(lost, 1) << dir.Read("scan.log");
  // The hosts that stayed removed their copies from their home folders.
  for (int n = 1; n <= 2; ++n) {
    for (const auto& e : fs::recursive_directory_iterator(d / ("home" + std::to_string(n)))) {
      EXPECT_FALSE(e.is_regular_file()) << e.path();
    }
  }
}

}  // namespace
}  // namespace kestrum::test
