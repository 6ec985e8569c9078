#pragma once
// A thread that may wait for ever on a share holds none of the program's open
// files. The kernel closes a process's files only with the last thread that
// holds them, and a thread whose request a share's server took cannot be ended,
// not even by SIGKILL: holding the program's files, it would keep a killed or
// crashed copy's lock on its database, and so turn away every next start, until
// the share answers.

namespace lumo {

// How the thread's own table of open files is emptied. The program takes the
// first way that works; tests ask for each.
enum class LetGoBy {
    Any,     // one call that gives the thread a table with nothing in it (Linux 5.9)
    Listing, // each descriptor that the thread's table lists in /proc
    Numbers, // every number up to the limit of open files
};

// Gives the calling thread a table of open files of its own and closes there
// every file it shared with the program; 0, 1 and 2 then lead to /dev/null, so
// that a file the thread opens never takes their numbers and a stray message to
// standard error goes nowhere. False when the thread could not get a table of its
// own: it still holds the program's files then, and must not wait on a share.
bool LetGoOfProgramFiles(LetGoBy way = LetGoBy::Any);

// While a thread that may wait on a share lives, a crash makes no core dump. The
// kernel writes a dump only once every other thread has stopped, which a thread
// stuck on a share never does: the crashed copy would wait for the share instead
// of ending, with all its files, its lock among them. Such a dump could not be
// made anyway; without it the copy ends as a killed one does. The last of these
// threads to return gives the program its dumps back.
class NoCoreDumpWhileWaiting {
  public:
    NoCoreDumpWhileWaiting();
    ~NoCoreDumpWhileWaiting();
    NoCoreDumpWhileWaiting(const NoCoreDumpWhileWaiting&) = delete;
    NoCoreDumpWhileWaiting& operator=(const NoCoreDumpWhileWaiting&) = delete;
};

} // namespace lumo
