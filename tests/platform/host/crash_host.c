/* A stand-in for a host's own code, in a library of its own: the crash handler's tests crash in
   it on a thread it starts, where no frame of the test program (the module that holds the
   handler) is on the stack, and let it call into the test program, which then is. */

#include <pthread.h>
#include <stdlib.h>

typedef void (*crash_host_guest_fn) (void);

static volatile int* volatile crash_host_null = 0;

__attribute__ ((noinline)) void crash_host_fault (void)
{
    *crash_host_null = 1;
}

__attribute__ ((noinline)) void crash_host_abort (void)
{
    abort();
}

static void* crash_host_thread_main (void* what)
{
    crash_host_guest_fn fn = *(crash_host_guest_fn*) what;
    fn();
    return 0;
}

/* Runs fn on a thread of the host's and waits for it: fn may be the host's own or the guest's. */
void crash_host_run_on_thread (crash_host_guest_fn fn)
{
    pthread_t thread;
    if (pthread_create (&thread, 0, &crash_host_thread_main, &fn) == 0)
        pthread_join (thread, 0);
}
