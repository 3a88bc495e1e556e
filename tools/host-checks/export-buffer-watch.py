# gdb script (Python): watches the buffers a headless Ardour 7.3 export mixes each channel into,
# and names every write past their end.
#
#   gdb -q -batch -ex "break main" -ex run -ex "source tools/host-checks/export-buffer-watch.py" \
#       -ex continue -ex "bt 20" --args /usr/lib/ardour7/luasession SCRIPT.lua ARGS...
#   (with the environment ardour7-lua sets: LD_LIBRARY_PATH=/usr/lib/ardour7, ARDOUR_DATA_PATH, ...)
#
# Prints, per export channel, "PREPARE buffer=ADDRESS samples=N" (N floats, the engine's cycle), then
# for each call of the host's mix routine into that buffer "MIX buffer %64=A src %64=B off=O n=K",
# once per distinct call shape, and "PAST-END writer=FUNCTION thread=NAME" for every write to the
# 16 bytes after the buffer (the next heap chunk's header), with the writer's call chain.
#
# The two addresses it uses are those of Debian's ardour 1:7.3 build (libardour.so.3): the
# instruction in PortExportChannel::prepare_export right after the buffer's allocation (+78, the
# new pointer in rax, the channel in r15) and the channel's buffer-size member (+0x38). Another
# build needs them read again from `disassemble 'ARDOUR::PortExportChannel::prepare_export(long, long)'`.
import gdb

buffers = {}
shapes = set()


def call_chain(depth=12):
    names = []
    frame = gdb.newest_frame()
    while frame is not None and len(names) < depth:
        names.append(frame.name() or hex(frame.pc()))
        frame = frame.older()
    return " <- ".join(names)


class PastEnd(gdb.Breakpoint):
    def __init__(self, address, buffer):
        super().__init__("*(long*)%d" % address, gdb.BP_WATCHPOINT, gdb.WP_WRITE)
        self.buffer = buffer

    def stop(self):
        print("PAST-END buffer=%#x thread=%s :: %s"
              % (self.buffer, gdb.selected_thread().name, call_chain()))
        return False


class Prepare(gdb.Breakpoint):
    def stop(self):
        buffer = int(gdb.parse_and_eval("$rax"))
        samples = int(gdb.parse_and_eval("*(long*)($r15 + 0x38)"))
        buffers[buffer] = samples
        print("PREPARE buffer=%#x (%% 64 = %d) samples=%d" % (buffer, buffer % 64, samples))
        end = buffer + 4 * samples
        PastEnd(end, buffer)        # the allocation's slack: the next chunk's size field's neighbour
        PastEnd(end + 8, buffer)    # the next chunk's size field
        return False


class Mix(gdb.Breakpoint):
    def stop(self):
        dst = int(gdb.parse_and_eval("$rdi"))
        src = int(gdb.parse_and_eval("$rsi"))
        n = int(gdb.parse_and_eval("$rdx")) & 0xffffffff
        for buffer, samples in buffers.items():
            if buffer <= dst < buffer + 4 * samples:
                off = (dst - buffer) // 4
                shape = (buffer, src % 64, off, n)
                if shape not in shapes:
                    shapes.add(shape)
                    print("MIX buffer=%#x buffer %%64=%d src %%64=%d off=%d n=%d%s"
                          % (buffer, buffer % 64, src % 64, off, n, " (ends past the buffer)" if off + n > samples else ""))
        return False


Prepare("*('ARDOUR::PortExportChannel::prepare_export(long, long)'+78)")
Mix("x86_avx512f_mix_buffers_no_gain")
