// Linked into the test programs of a ThreadSanitizer build, which start helper processes
// through QProcess.
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): the child runs in our memory
// until it execs. ThreadSanitizer takes every clone for a fork and does its fork bookkeeping
// in the child as well, on the same memory, so after the first helper process it has left the
// calling thread ignoring every access and every report (races with the window's thread go
// unseen). Here such a clone becomes a plain one, which the sanitizer handles as a fork: the
// child gets a copy of our memory and execs at once, as before.

#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*entry)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);

    // The sanitizer's own clone, which comes after this program's in the lookup order.
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto sanitizerClone = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return sanitizerClone(entry, stack, flags, argument, parentTid, tls, childTid);
}
