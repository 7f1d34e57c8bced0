#include "second_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "temp_path.h"

namespace {

bool Succeeds(const std::vector<std::string>& argv) {
  Launch launch;
  launch.argv = argv;
  return RunProcess(launch).exitCode == 0;
}

}  // namespace

// The tests run in parallel; the lock makes the first one create the user and
// the others wait for it.
std::optional<User> SecondUser() {
  const int lock =
      open(TempPath("quendrix-second-user.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock >= 0)
    flock(lock, LOCK_EX);
  if (getpwnam(kSecondUser) == nullptr && geteuid() == 0) {
    Succeeds({"/usr/sbin/groupadd", "-f", kSerialGroup});
    Succeeds({"/usr/sbin/useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
              "--shell", "/usr/sbin/nologin", "--user-group", "--groups", kSerialGroup,
              kSecondUser});
  }
  if (lock >= 0)
    close(lock);
  const struct passwd* user = getpwnam(kSecondUser);
  if (user == nullptr)
    return std::nullopt;
  return User{user->pw_uid, user->pw_gid};
}

Launch AsSecondUser(Launch launch, const User& user, bool loginGroups) {
  launch.argv.insert(launch.argv.begin(),
                     {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
                      "--regid=" + std::to_string(user.gid),
                      loginGroups ? "--init-groups" : "--clear-groups", "--"});
  return launch;
}

bool BecomeUser(const User& user) {
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}
