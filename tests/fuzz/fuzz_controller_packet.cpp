// Feeds arbitrary bytes to the controller packet decoders and the receive
// buffer search; every decoded packet must encode back to its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "instrument/controller_packet.h"

using namespace instrument;

// Runs four independent searches over the whole input, one per packet type, so a single input can
// exercise several decoders. Each hit is re-encoded and compared with the input at the reported
// offset, and a mismatch aborts so the fuzzer records a crash. The searches share `start`, which
// is read only inside the branch whose search succeeded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t start = 0;
    Cmd0SettingsPacket p0;
    Cmd1KeyPacket p1;
    Cmd2DataPacket p2;
    Cmd3ProbePacket p3;
    if (FindCmd0Packet(data, size, start, p0)) {
        const Cmd0Bytes b = EncodeCmd0(p0, false);
        // The bounds test comes first: a packet reported too near the end aborts before memcmp can
        // read past the input.
        if (start + kCmd0Size > size || std::memcmp(b.data(), data + start, kCmd0Size) != 0) std::abort();
    }
    if (FindCmd1Packet(data, size, start, p1)) {
        const Cmd1Bytes b = EncodeCmd1(p1, false);
        if (std::memcmp(b.data(), data + start, kCmd1Size) != 0) std::abort();
    }
    if (FindCmd2Packet(data, size, start, p2)) {
        const Cmd2Bytes b = EncodeCmd2(p2, false);
        if (std::memcmp(b.data(), data + start, kCmd2Size) != 0) std::abort();
    }
    if (FindCmd3Packet(data, size, start, p3)) {
        const Cmd3Bytes b = EncodeCmd3(p3, false);
        if (std::memcmp(b.data(), data + start, kCmd3Size) != 0) std::abort();
    }
    return 0;
}
