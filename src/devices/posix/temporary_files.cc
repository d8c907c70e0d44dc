#include "devices/posix/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace warblet {
namespace {

constexpr std::array<int, 3> kCleanedUpSignals = {SIGINT, SIGTERM, SIGHUP};

// A slot is free, being filled (not looked at by the handler), or holds a
// registered name.
enum SlotState : int { kFree, kFilling, kRegistered };

struct Slot {
  std::atomic<int> state{kFree};
  char name[kMaxTemporaryName] = {};
};

std::array<Slot, kMaxTemporaryFiles> slots;
std::atomic<bool> handlersInstalled{false};

// Only async-signal-safe calls: unlink() and raise().
void removeRegisteredAndRaise(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load() == kRegistered) unlink(slot.name);
  }
  // SA_RESETHAND has put the default action back; the signal stays blocked
  // until this handler returns, and then ends the process.
  raise(signal);
}

sigset_t cleanedUpSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCleanedUpSignals) sigaddset(&set, signal);
  return set;
}

void installHandlers() {
  if (handlersInstalled.exchange(true)) return;
  for (const int signal : kCleanedUpSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 ||
        (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = removeRegisteredAndRaise;
    action.sa_mask = cleanedUpSignalSet();
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

// Keeps the cleaned-up signals from this thread while it lives.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = cleanedUpSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_{};
};

Slot* claimSlot() {
  for (Slot& slot : slots) {
    int expected = kFree;
    if (slot.state.compare_exchange_strong(expected, kFilling)) return &slot;
  }
  return nullptr;
}

bool endsInPlaceholder(const std::string& pattern) {
  return pattern.size() >= 6 &&
         pattern.compare(pattern.size() - 6, 6, "XXXXXX") == 0;
}

// Replaces the trailing "XXXXXX" by six random letters and digits.
void chooseName(std::string& pattern, const std::string& placeholder) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> noise{};
  if (getrandom(noise.data(), noise.size(), 0) !=
      static_cast<ssize_t>(noise.size())) {
    // Without the kernel's randomness a clock-based mix still varies; a
    // taken name is only tried again.
    const auto mix = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15ULL ^
                     static_cast<uint64_t>(clock());
    for (size_t i = 0; i < noise.size(); ++i) {
      noise[i] = static_cast<unsigned char>(mix >> (8 * i));
    }
  }
  std::string name = placeholder.substr(0, placeholder.size() - 6);
  for (const unsigned char byte : noise) {
    name += kAlphabet[byte % (sizeof kAlphabet - 1)];
  }
  pattern = name;
}

// Runs `make` on a claimed slot with the signals held; `make` fills
// `pattern` with the name made and answers whether it made it.
template <typename Make>
bool makeRegistered(std::string& pattern, Make make) {
  if (!endsInPlaceholder(pattern)) {
    errno = EINVAL;
    return false;
  }
  if (pattern.size() >= kMaxTemporaryName) {
    errno = ENAMETOOLONG;
    return false;
  }
  installHandlers();
  const SignalsHeld held;
  Slot* slot = claimSlot();
  if (slot == nullptr) {
    errno = EMFILE;
    return false;
  }
  if (!make(pattern)) {
    const int error = errno;
    slot->state.store(kFree);
    errno = error;
    return false;
  }
  std::memcpy(slot->name, pattern.c_str(), pattern.size() + 1);
  slot->state.store(kRegistered);
  return true;
}

}  // namespace

int createRegisteredTemporary(std::string& pattern) {
  int fd = -1;
  makeRegistered(pattern, [&fd](std::string& name) {
    fd = mkostemp(name.data(), O_CLOEXEC);
    return fd >= 0;
  });
  return fd;
}

bool linkRegisteredTemporary(const std::string& existing,
                             std::string& pattern) {
  constexpr int kAttempts = 64;
  const std::string placeholder = pattern;
  return makeRegistered(pattern, [&](std::string& name) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      chooseName(name, placeholder);
      if (linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  });
}

void forgetTemporary(const std::string& name) {
  for (Slot& slot : slots) {
    if (slot.state.load() == kRegistered && name == slot.name) {
      slot.state.store(kFree);
      return;
    }
  }
}

}  // namespace warblet
