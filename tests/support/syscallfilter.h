#pragma once
// A seccomp filter for x86-64, as a sandbox, an older kernel or a file system
// that lacks a feature refuses system calls: it looks at the call's number first,
// and what it does not answer otherwise it allows. The numbers are x86-64's, so
// there is none elsewhere.
#if defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace lumo::test {

class SystemCallFilter {
  public:
    SystemCallFilter() {
        load(offsetof(seccomp_data, arch));
        jump(BPF_JEQ, AUDIT_ARCH_X86_64, 1, 0);
        answer(SECCOMP_RET_KILL_PROCESS);
        load(offsetof(seccomp_data, nr));
    }

    // The call `nr` fails with `error`.
    void refuse(long nr, int error) {
        jump(BPF_JEQ, __u32(nr), 0, 1);
        answer(SECCOMP_RET_ERRNO | __u32(error));
    }

    // The call `nr` fails, where its argument `argument` (from 0) has any of the
    // bits of a pair, with that pair's error, the first pair's first; else it is
    // allowed.
    void refuseWhere(long nr, int argument, const std::vector<std::pair<__u32, int>>& bitsAndErrors) {
        jump(BPF_JEQ, __u32(nr), 0, __u8(2 * bitsAndErrors.size() + 2));
        load(offsetof(seccomp_data, args) + sizeof(__u64) * argument);
        for (const auto& [bits, error] : bitsAndErrors) {
            jump(BPF_JSET, bits, 0, 1);
            answer(SECCOMP_RET_ERRNO | __u32(error));
        }
        answer(SECCOMP_RET_ALLOW);
    }

    // Installs the filter on the calling thread and the threads it starts; false
    // where it cannot.
    bool install() const { return install(finished()); }

    // Installs it in the child that runs it, which ends where it cannot: the
    // program is made here, as a child between fork and exec may take no memory.
    std::function<void()> installer() const {
        return [program = finished()] {
            if (!install(program)) ::_exit(126);
        };
    }

  private:
    void load(std::size_t at) { f_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, __u32(at))); }
    void answer(__u32 what) { f_.push_back(BPF_STMT(BPF_RET | BPF_K, what)); }
    void jump(__u16 test, __u32 k, __u8 ifTrue, __u8 ifFalse) {
        f_.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, k, ifTrue, ifFalse));
    }
    std::vector<sock_filter> finished() const {
        std::vector<sock_filter> program = f_;
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        return program;
    }
    static bool install(const std::vector<sock_filter>& program) {
        const sock_fprog p{static_cast<unsigned short>(program.size()),
                           const_cast<sock_filter*>(program.data())};
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &p) == 0;
    }

    std::vector<sock_filter> f_;
};

} // namespace lumo::test
#endif
