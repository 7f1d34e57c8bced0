// A user of the system besides the test's own, for what root is never told:
// that a file or a process of another user is out of reach. In no group of
// the devices but in kSerialGroup by the system's databases; created where
// the tests run as root and neither exists yet.
#ifndef QUENDRIX_TESTS_SECOND_USER_H
#define QUENDRIX_TESTS_SECOND_USER_H

#include <optional>
#include <sys/types.h>

#include "child_process.h"

constexpr char kSecondUser[] = "qxsecond";
constexpr char kSerialGroup[] = "qxserial";

struct User {
  uid_t uid;
  gid_t gid;
};

// The user, created first where it can be; none where it is not there.
std::optional<User> SecondUser();

// The launch as the user: with the groups a login gives it, or with none but
// its own, as a session that began before it joined them.
Launch AsSecondUser(Launch launch, const User& user, bool loginGroups);

// For a body in a child: gives up root for the user and its own group alone;
// false when the system refuses.
bool BecomeUser(const User& user);

#endif
