#include "platform/CrashHandler.h"

#include "foundation/text/StringUtils.h"
#include "foundation/app/TheLog.h"
#include "foundation/files/DataFolders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <ucontext.h>
#include <unistd.h>

namespace tessaron
{

namespace
{
constexpr const char* product_name = "Tessaron";
constexpr int max_frames = 64;
constexpr std::size_t alt_stack_size = 64 * 1024;

// Everything the handler reads, prepared before any crash can happen. Written only while the
// handler is not installed (first install), read only by the handler.
struct Prepared
{
    char folder[PATH_MAX] {};
    char log_file[PATH_MAX] {};
};

Prepared prepared;

// Where this module (the plug-in, or whatever binary links the handler) lies in memory: its
// loaded segments, found on the first install. A crash is ours only when one of the faulting
// thread's frames lies in them.
struct AddressRange
{
    std::uintptr_t start = 0, end = 0;
};
constexpr int max_own_ranges = 16;
AddressRange own_ranges[max_own_ranges] {};
int own_range_count = 0;
struct sigaction previous_actions[NSIG]
{
};
bool saved_previous[NSIG] {};

std::atomic<bool> active { false };
std::atomic<long> utc_offset { 0 };

// Which thread writes the record (0: none yet), and whether it has finished.
std::atomic<long> handling_thread { 0 };
std::atomic<bool> handling_done { false };

std::mutex install_mutex;
int install_count = 0;

// Alternate stacks let the handler run after a stack overflow. A signal stack belongs to one
// thread: every thread that installs, and the audio thread, takes its own slot of a pool
// mapped once (on the first install) and kept for the life of the process, so that no thread
// is ever left pointing at unmapped memory. A slot goes back to the pool when its thread ends
// (or, for the thread of the last uninstall, then).
constexpr int stack_slots = 32;
char* stack_pool = nullptr;
std::atomic<bool> slot_taken[stack_slots] {};

// The calling thread's slot + 1 (0: none yet), or thread_has_own_stack. A key rather than a
// thread_local: a library's thread-locals may allocate on a thread's first use.
pthread_key_t stack_key {};
std::atomic<bool> stack_key_made { false };
void* const thread_has_own_stack = reinterpret_cast<void*> (static_cast<std::intptr_t> (-1));

long current_thread_id() noexcept
{
    return static_cast<long> (::syscall (SYS_gettid));
}

long local_utc_offset()
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    if (::localtime_r (&now, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

void copy_path (char* destination, const juce::String& path)
{
    const auto utf8 = path.toRawUTF8();
    const auto length = std::strlen (utf8);
    if (length >= PATH_MAX)
    {
        destination[0] = 0;
        return;
    }
    std::memcpy (destination, utf8, length + 1);
}

//==============================================================================
// Buffered writer for the handler: plain write(2) calls, optional CR LF line ends.
class FdWriter
{
public:
    FdWriter (int descriptor, bool crlf) noexcept
        : fd (descriptor),
          use_crlf (crlf)
    {
    }
    ~FdWriter() { flush(); }

    bool ok() const noexcept { return fd >= 0 && ! failed; }

    void put (char c) noexcept
    {
        if (c == '\n' && use_crlf)
            put_raw ('\r');
        put_raw (c);
    }

    void put (const char* text) noexcept
    {
        while (text != nullptr && *text != 0)
            put (*text++);
    }

    void put_dec (long long value) noexcept
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        auto magnitude = negative ? 0ull - static_cast<unsigned long long> (value) : static_cast<unsigned long long> (value);
        do
        {
            digits[n++] = static_cast<char> ('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);

        if (negative)
            put ('-');
        while (n > 0)
            put (digits[--n]);
    }

    void put_hex (unsigned long long value, int width) noexcept
    {
        put ("0x");
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
            put ("0123456789abcdef"[(value >> shift) & 0xf]);
    }

    void put_pointer (const void* p) noexcept
    {
        put_hex (reinterpret_cast<std::uintptr_t> (p), static_cast<int> (sizeof (void*) * 2));
    }

    void flush() noexcept
    {
        std::size_t done = 0;
        while (fd >= 0 && done < used)
        {
            const auto n = ::write (fd, buffer + done, used - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                failed = true;
                break;
            }
            done += static_cast<std::size_t> (n);
        }
        used = 0;
    }

private:
    void put_raw (char c) noexcept
    {
        if (used == sizeof (buffer))
            flush();
        buffer[used++] = c;
    }

    int fd;
    bool use_crlf;
    bool failed = false;
    char buffer[1024];
    std::size_t used = 0;
};

// Joins pieces into a fixed buffer; too long a path is cut, never overrun.
struct PathBuilder
{
    char text[PATH_MAX];
    std::size_t length = 0;

    PathBuilder& add (const char* piece) noexcept
    {
        while (piece != nullptr && *piece != 0 && length + 1 < sizeof (text))
            text[length++] = *piece++;
        text[length] = 0;
        return *this;
    }
};

void make_folders (const char* path) noexcept
{
    char partial[PATH_MAX];
    std::size_t i = 0;
    for (; path[i] != 0 && i + 1 < sizeof (partial); ++i)
    {
        if (path[i] == '/' && i > 0)
        {
            partial[i] = 0;
            ::mkdir (partial, 0755);
        }
        partial[i] = path[i];
    }
    partial[i] = 0;
    ::mkdir (partial, 0755);
}

void decimal_text (int value, char* out) noexcept
{
    char reversed[16];
    int n = 0;
    auto magnitude = value < 0 ? 0u - static_cast<unsigned> (value) : static_cast<unsigned> (value);
    do
    {
        reversed[n++] = static_cast<char> ('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    if (value < 0)
        *out++ = '-';
    while (n > 0)
        *out++ = reversed[--n];
    *out = 0;
}

int open_for_writing (const char* path, int extra_flags) noexcept
{
    int fd;
    do
        fd = ::open (path, O_WRONLY | O_CREAT | O_CLOEXEC | extra_flags, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

const char* signal_name (int signal_number) noexcept
{
    switch (signal_number)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        case SIGSYS: return "SIGSYS";
        default: return "signal";
    }
}

void put_exception_text (FdWriter& out, int signal_number, const siginfo_t* info) noexcept
{
    out.put ("Exception ");
    out.put_hex (static_cast<unsigned> (signal_number), 8);
    out.put (" (");
    out.put (signal_name (signal_number));
    if (info != nullptr)
    {
        out.put (", code ");
        out.put_dec (info->si_code);
        out.put (", address ");
        out.put_pointer (info->si_addr);
    }
    out.put (")");
}

// Copies the backtrace as "<index>: <frame>" lines. glibc formats the frames straight into a
// descriptor without allocating; a memory file lets us number them and fix the line ends.
void put_backtrace (FdWriter& out, void* const* frames, int frame_count) noexcept
{
    const int scratch = static_cast<int> (::syscall (SYS_memfd_create, "crash-frames", 0u));
    if (scratch < 0)
    {
        for (int i = 0; i < frame_count; ++i)
        {
            out.put_dec (i);
            out.put (": ");
            out.put_pointer (frames[i]);
            out.put ('\n');
        }
        return;
    }

    ::backtrace_symbols_fd (frames, frame_count, scratch);
    ::lseek (scratch, 0, SEEK_SET);

    char chunk[512];
    int line = 0;
    bool at_line_start = true;
    for (;;)
    {
        const auto n = ::read (scratch, chunk, sizeof (chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;

        for (ssize_t i = 0; i < n; ++i)
        {
            if (at_line_start)
            {
                out.put_dec (line++);
                out.put (": ");
                at_line_start = false;
            }
            out.put (chunk[i]);
            at_line_start = chunk[i] == '\n';
        }
    }
    if (! at_line_start)
        out.put ('\n');

    ::close (scratch);
}

// The section the program said it was running (set_breadcrumb): a text that lives as long as
// the process, read through one atomic load.
void put_section (FdWriter& out) noexcept
{
    const char* section = get_breadcrumb();
    if (section == nullptr || section[0] == 0)
        return;
    out.put ("section: ");
    out.put (section);
    out.put ('\n');
}

void put_registers (FdWriter& out, const void* context) noexcept
{
    if (context == nullptr)
        return;

    const auto* uc = static_cast<const ucontext_t*> (context);
    out.put ("registers:\n");

#if defined(__x86_64__)
    static const char* const names[] = { "r8",  "r9",     "r10",    "r11", "r12",    "r13",     "r14", "r15",
                                         "rdi", "rsi",    "rbp",    "rbx", "rdx",    "rax",     "rcx", "rsp",
                                         "rip", "eflags", "csgsfs", "err", "trapno", "oldmask", "cr2" };
    static_assert (sizeof (names) / sizeof (names[0]) == NGREG, "one name per general register");

    for (int i = 0; i < NGREG; ++i)
    {
        out.put ("  ");
        out.put (names[i]);
        out.put (' ');
        out.put_hex (static_cast<unsigned long long> (uc->uc_mcontext.gregs[i]), 16);
        out.put ('\n');
    }
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i)
    {
        out.put ("  x");
        out.put_dec (i);
        out.put (' ');
        out.put_hex (uc->uc_mcontext.regs[i], 16);
        out.put ('\n');
    }
    out.put ("  sp ");
    out.put_hex (uc->uc_mcontext.sp, 16);
    out.put ("\n  pc ");
    out.put_hex (uc->uc_mcontext.pc, 16);
    out.put ("\n  pstate ");
    out.put_hex (uc->uc_mcontext.pstate, 16);
    out.put ('\n');
#else
    juce::ignoreUnused (uc);
    out.put ("  (not recorded on this architecture)\n");
#endif
}

void put_memory_map (FdWriter& out) noexcept
{
    int maps;
    do
        maps = ::open ("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    while (maps < 0 && errno == EINTR);
    if (maps < 0)
        return;

    out.put ("memory map:\n");
    char chunk[512];
    for (;;)
    {
        const auto n = ::read (maps, chunk, sizeof (chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            out.put (chunk[i]);
    }
    ::close (maps);
}

bool write_dump (int fd, int signal_number, const siginfo_t* info, const void* context, void* const* frames,
                 int frame_count) noexcept
{
    FdWriter out (fd, true);
    out.put (product_name);
    out.put (" crash dump\n");
    out.put ("signal: ");
    out.put_dec (signal_number);
    out.put (" (");
    out.put (signal_name (signal_number));
    out.put (")\n");
    if (info != nullptr)
    {
        out.put ("code: ");
        out.put_dec (info->si_code);
        out.put ("\nfault address: ");
        out.put_pointer (info->si_addr);
        out.put ('\n');
    }
    put_section (out);
    out.put ("process: ");
    out.put_dec (::getpid());
    out.put ("\nthread: ");
    out.put_dec (current_thread_id());
    out.put ('\n');

    put_registers (out, context);

    out.put ("return addresses:\n");
    for (int i = 0; i < frame_count; ++i)
    {
        out.put ("  ");
        out.put_pointer (frames[i]);
        out.put ('\n');
    }

    put_memory_map (out);
    out.flush();
    return out.ok();
}

// Appends one line in the logger's form for lines of no instance; the text may span lines.
void log_line (const char* log_file, const char* text_a, const char* text_b = nullptr) noexcept
{
    if (log_file[0] == 0)
        return;

    const int fd = open_for_writing (log_file, O_APPEND);
    if (fd < 0)
        return;

    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    char time_text[32];
    crash_detail::format_log_time (now.tv_sec, static_cast<int> (now.tv_nsec / 1000000),
                                   utc_offset.load (std::memory_order_relaxed), time_text);

    {
        FdWriter out (fd, true);
        out.put (time_text);
        out.put (" [ STATIC ] (-) ");
        out.put (text_a);
        out.put (text_b);
        out.put ('\n');
    }
    ::close (fd);
}

void write_record (int signal_number, siginfo_t* info, void* context, void* const* frames, int frame_count) noexcept
{
    const Prepared& p = prepared;

    // Without a folder (none given, or a path too long to keep) nothing is written: the
    // names below would otherwise land in the file system's root.
    if (p.folder[0] == 0)
        return;

    // 1. The folder, with its parents.
    make_folders (p.folder);

    // 2. The time text of both names.
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    char time_text[32];
    crash_detail::format_file_time (now.tv_sec, utc_offset.load (std::memory_order_relaxed), time_text);

    // 3. The crashing thread's frames (taken by the handler).

    // 4. The crash log, appended to when one of the same second exists.
    PathBuilder log_path;
    log_path.add (p.folder).add ("/crashlog_").add (time_text).add (".txt");
    const int log_fd = open_for_writing (log_path.text, O_APPEND);
    if (log_fd >= 0)
    {
        {
            FdWriter out (log_fd, true);
            out.put (product_name);
            out.put (" crashed: ");
            put_exception_text (out, signal_number, info);
            out.put ('\n');
            put_section (out);
            put_backtrace (out, frames, frame_count);
        }
        ::close (log_fd);
    }

    // 5. Where it went, and the frames, into the program's log.
    log_line (p.log_file, "CrashLog written to: ", log_path.text);
    if (p.log_file[0] != 0)
    {
        const int fd = open_for_writing (p.log_file, O_APPEND);
        if (fd >= 0)
        {
            {
                FdWriter out (fd, true);
                put_backtrace (out, frames, frame_count);
            }
            ::close (fd);
        }
    }

    // 6. The dump, replacing one of the same name.
    PathBuilder dump_path;
    dump_path.add (p.folder).add ("/dump_").add (time_text).add (".dmp");
    const int dump_fd = open_for_writing (dump_path.text, O_TRUNC);
    const int open_error = errno;
    if (dump_fd < 0)
    {
        char number[24];
        decimal_text (open_error, number);
        PathBuilder message;
        message.add (number).add (" ").add (dump_path.text);
        log_line (p.log_file, "Dump/open failed: ", message.text);
        return;
    }

    const bool written = write_dump (dump_fd, signal_number, info, context, frames, frame_count);
    const bool closed = ::close (dump_fd) == 0;
    log_line (p.log_file, written && closed ? "Dump written to: " : "Dump write failed: ", dump_path.text);
}

// Hands the signal to the action that was there before ours; the default action (or an
// ignored fault, which would only fault again) ends the process once this handler returns.
void chain_to_previous (int signal_number, siginfo_t* info, void* context) noexcept
{
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset (&fallback.sa_mask);

    const struct sigaction* before = (signal_number > 0 && signal_number < NSIG && saved_previous[signal_number])
                                       ? &previous_actions[signal_number]
                                       : &fallback;

    if ((before->sa_flags & SA_SIGINFO) != 0 && before->sa_sigaction != nullptr)
    {
        before->sa_sigaction (signal_number, info, context);
        return;
    }

    if (before->sa_handler != SIG_DFL && before->sa_handler != SIG_IGN && before->sa_handler != nullptr)
    {
        before->sa_handler (signal_number);
        return;
    }

    // The signal is blocked while we run: raised again, it is delivered to the default
    // action as soon as we return.
    ::sigaction (signal_number, &fallback, nullptr);
    ::raise (signal_number);
}

int collect_own_ranges (dl_phdr_info* info, size_t, void* data) noexcept
{
    const auto probe = *static_cast<const std::uintptr_t*> (data);
    bool holds_probe = false;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        const auto start = static_cast<std::uintptr_t> (info->dlpi_addr + segment.p_vaddr);
        if (segment.p_type == PT_LOAD && probe >= start && probe < start + segment.p_memsz)
            holds_probe = true;
    }
    if (! holds_probe)
        return 0;

    own_range_count = 0;
    for (int i = 0; i < info->dlpi_phnum && own_range_count < max_own_ranges; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const auto start = static_cast<std::uintptr_t> (info->dlpi_addr + segment.p_vaddr);
        own_ranges[own_range_count++] = { start, start + static_cast<std::uintptr_t> (segment.p_memsz) };
    }
    return 1;
}

// The module that holds the handler's own code, as the dynamic linker loaded it.
void find_own_module() noexcept
{
    Dl_info where {};
    auto probe = reinterpret_cast<std::uintptr_t> (&CrashHandler::handle_crash);
    if (::dladdr (reinterpret_cast<void*> (probe), &where) == 0)
        return;
    own_range_count = 0;
    ::dl_iterate_phdr (&collect_own_ranges, &probe);
}

bool in_own_module (std::uintptr_t address) noexcept
{
    for (int i = 0; i < own_range_count; ++i)
        if (address >= own_ranges[i].start && address < own_ranges[i].end)
            return true;
    return false;
}

std::uintptr_t interrupted_pc (const void* context) noexcept
{
    if (context == nullptr)
        return 0;
    const auto* uc = static_cast<const ucontext_t*> (context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t> (uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t> (uc->uc_mcontext.pc);
#else
    juce::ignoreUnused (uc);
    return 0;
#endif
}

// Whether the faulting thread was running code of this module: the interrupted instruction,
// or a caller up its stack. The frames begin with the handler's own (ours too) and the
// kernel's signal return; the interrupted code's frames start at its instruction.
bool own_frame_on_faulting_stack (const void* context, void* const* frames, int frame_count) noexcept
{
    if (own_range_count == 0)
        return true; // nothing known of where we lie: better a record too many than none

    const std::uintptr_t pc = interrupted_pc (context);
    if (pc != 0 && in_own_module (pc))
        return true;

    int first = -1;
    for (int i = 0; i < frame_count && pc != 0; ++i)
        if (reinterpret_cast<std::uintptr_t> (frames[i]) == pc)
        {
            first = i + 1;
            break;
        }
    if (first < 0)
    {
        // The interrupted instruction is not among the frames: past the handler's own frames
        // and the signal return that follows them.
        first = 0;
        while (first < frame_count && in_own_module (reinterpret_cast<std::uintptr_t> (frames[first])))
            ++first;
        ++first;
    }

    // Return addresses: the call lies just before each.
    for (int i = first; i < frame_count; ++i)
        if (in_own_module (reinterpret_cast<std::uintptr_t> (frames[i]) - 1))
            return true;
    return false;
}

char* slot_memory (int slot) noexcept
{
    return stack_pool + static_cast<std::size_t> (slot) * alt_stack_size;
}

// Takes the thread's alternate stack away when it is one of ours, and frees its slot.
void release_slot (void* value) noexcept
{
    if (value == nullptr || value == thread_has_own_stack)
        return;

    const int slot = static_cast<int> (reinterpret_cast<std::intptr_t> (value)) - 1;
    if (slot < 0 || slot >= stack_slots)
        return;

    stack_t current {};
    if (::sigaltstack (nullptr, &current) == 0 && current.ss_sp == slot_memory (slot))
    {
        stack_t off {};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack (&off, nullptr) != 0)
            return; // still in use (inside the handler): the slot stays taken
    }
    slot_taken[slot].store (false);
}

// Runs when a thread that has a slot ends.
void on_thread_end (void* value)
{
    release_slot (value);
}

void make_stack_pool()
{
    if (stack_pool == nullptr)
    {
        void* memory = ::mmap (nullptr, alt_stack_size * stack_slots, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_pool = static_cast<char*> (memory);
    }

    if (! stack_key_made.load() && ::pthread_key_create (&stack_key, &on_thread_end) == 0)
        stack_key_made.store (true);
}

void remove_stack_key()
{
    if (! stack_key_made.exchange (false))
        return;

    // Threads that still hold a slot keep it (and its memory) for good: the key's end-of-thread
    // call must not outlive this library.
    release_slot (::pthread_getspecific (stack_key));
    ::pthread_key_delete (stack_key);
}

} // namespace

//==============================================================================
const std::vector<int>& CrashHandler::handled_signals()
{
    static const std::vector<int> signals { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS };
    return signals;
}

void CrashHandler::install (const juce::File& crashlogs_folder, const juce::File& log_file)
{
    const std::lock_guard<std::mutex> lock (install_mutex);

    // The local time offset may change between instances (daylight saving); refresh it each time.
    utc_offset.store (local_utc_offset(), std::memory_order_relaxed);

    if (install_count++ > 0)
    {
        prepare_thread();
        return;
    }

    copy_path (prepared.folder, crashlogs_folder.getFullPathName());
    copy_path (prepared.log_file, log_file == juce::File() ? juce::String() : log_file.getFullPathName());

    // The first backtrace() loads the unwinder, which allocates: do that here, not in the handler.
    void* warm_up[4];
    ::backtrace (warm_up, 4);

    handling_thread.store (0);
    handling_done.store (false);

    make_stack_pool();
    find_own_module();

    struct sigaction ours
    {
    };
    ours.sa_sigaction = &CrashHandler::handle_crash;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset (&ours.sa_mask);

    for (const int signal_number : handled_signals())
        saved_previous[signal_number] = ::sigaction (signal_number, &ours, &previous_actions[signal_number]) == 0;

    active.store (true);
    prepare_thread();
}

void CrashHandler::prepare_thread() noexcept
{
    if (! stack_key_made.load() || stack_pool == nullptr)
        return;

    if (::pthread_getspecific (stack_key) != nullptr)
        return;

    stack_t current {};
    if (::sigaltstack (nullptr, &current) != 0)
        return;
    if ((current.ss_flags & SS_DISABLE) == 0)
    {
        // The thread has a stack of its own set-up: leave it be.
        ::pthread_setspecific (stack_key, thread_has_own_stack);
        return;
    }

    for (int slot = 0; slot < stack_slots; ++slot)
    {
        if (slot_taken[slot].exchange (true))
            continue;

        stack_t ours {};
        ours.ss_sp = slot_memory (slot);
        ours.ss_size = alt_stack_size;
        ours.ss_flags = 0;
        if (::sigaltstack (&ours, nullptr) != 0)
        {
            slot_taken[slot].store (false);
            return;
        }

        if (::pthread_setspecific (stack_key, reinterpret_cast<void*> (static_cast<std::intptr_t> (slot + 1))) != 0)
        {
            // Without the key the slot could never be given back: take the stack away again.
            stack_t off {};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack (&off, nullptr);
            slot_taken[slot].store (false);
        }
        return;
    }
}

int CrashHandler::alternate_stacks_in_use()
{
    int n = 0;
    for (const auto& taken : slot_taken)
        n += taken.load() ? 1 : 0;
    return n;
}

void CrashHandler::install()
{
    auto& logger = TheLog::current();
    install (get_user_data_dir().getChildFile ("crashlogs"),
             logger.get_file_logger() != nullptr ? logger.get_file_logger()->getLogFile() : juce::File());
}

void CrashHandler::uninstall()
{
    const std::lock_guard<std::mutex> lock (install_mutex);

    if (install_count == 0)
        return;

    if (--install_count > 0)
        return;

    for (const int signal_number : handled_signals())
    {
        if (! saved_previous[signal_number])
            continue;

        // Someone who replaced our action after us keeps theirs; only ours is taken back.
        struct sigaction current
        {
        };
        if (::sigaction (signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0
            && current.sa_sigaction == &CrashHandler::handle_crash)
        {
            ::sigaction (signal_number, &previous_actions[signal_number], nullptr);
        }
    }

    active.store (false);
    remove_stack_key();
}

int CrashHandler::installed_count()
{
    const std::lock_guard<std::mutex> lock (install_mutex);
    return install_count;
}

void CrashHandler::handle_crash (int signal_number, siginfo_t* info, void* context)
{
    const int saved_errno = errno;
    const long me = current_thread_id();

    // A crash of the host's, with no frame of ours on the stack, is the host's to report: it
    // goes straight on to the handler that was there before ours.
    // A fault inside the handler itself skips straight to the previous action.
    const bool reentered = handling_thread.load() == me;
    void* frames[max_frames];
    const int frame_count = active.load() && ! reentered ? ::backtrace (frames, max_frames) : 0;
    const bool ours = active.load() && ! reentered && own_frame_on_faulting_stack (context, frames, frame_count);

    long expected = ours ? 0 : handling_thread.load();
    if (ours && handling_thread.compare_exchange_strong (expected, me))
    {
        write_record (signal_number, info, context, frames, frame_count);
        handling_done.store (true);
    }
    else if (expected != 0 && expected != me)
    {
        // Another thread is writing the record: let it finish before this one ends the process.
        const timespec pause { 0, 10 * 1000 * 1000 };
        for (int i = 0; i < 500 && ! handling_done.load(); ++i)
            ::nanosleep (&pause, nullptr);
    }

    errno = saved_errno;
    chain_to_previous (signal_number, info, context);
}

} // namespace tessaron
