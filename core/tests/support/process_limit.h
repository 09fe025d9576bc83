#pragma once
// Makes the current process unable to start any further process or thread,
// so a test can meet the system refusing a fork (EAGAIN) for real.

// Only for a death test's child: root becomes "nobody" first (become_unprivileged_user),
// since the kernel does not hold root to the limit. False when either fails.
bool forbid_new_processes();

// Whether forbid_new_processes works here, tried in a child of its own.
bool can_forbid_new_processes();
