// The detector's frame scanner fed the same streams in pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "instrument/detector_frame_scanner.h"
#include "instrument/detector_protocol.h"
#include "tests/support/mode_number.h"

namespace {

using namespace instrument;
using Bytes = std::vector<uint8_t>;

// Frame number n of a stream: every channel distinct, marker on odd frames.
Bytes Frame(size_t length, int n) {
    uint32_t values[6];
    // Frame 8 gets 9001, 9101 and so on up to 9501. The parts after the first add at most 506,
    // below the step of 1000, so two frames share no value and a mix-up shows.
    for (int ch = 0; ch < 6; ++ch) values[ch] = static_cast<uint32_t>(1000 * (n + 1) + 100 * ch + n % 7);
    Bytes f(length);
    EXPECT_TRUE(BuildDetectorFrame(length, values, n % 2 ? kPhaseMarker : 0, f.data()));
    return f;
}

// Flips one bit of the checksum byte, which sits right behind the data bytes. Data and end byte
// stay as built, so the checksum alone spoils the frame. The parameter is a copy; the caller's
// frame stays good.
Bytes BadChecksum(Bytes frame) {
    frame[FrameDataBytes(frame.size())] ^= 0x01;
    return frame;
}

// No 0x0D among them, so no frame can end inside them.
Bytes Garbage(size_t count) {
    Bytes g(count);
    for (size_t i = 0; i < count; ++i) {
        // The low byte runs 0x5A, 0x7F, 0xA4 and so on. It first reaches 0x0D at i = 247, where 90
        // + 37 * 247 = 9229 = 36 * 256 + 13, so longer runs need the replacement below.
        g[i] = static_cast<uint8_t>(0x5A + 37 * i);
        if (g[i] == kFrameEnd) g[i] = 0x42;
    }
    return g;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Result {
    std::vector<DetectorReading> readings;
    uint64_t dropped = 0;
    uint64_t frames = 0;
};

// Feeds the stream in pieces of the given sizes (cycled; the last piece
// takes the rest), taking every reading after each piece.
Result Scan(DetectorFrameScanner& scanner, const Bytes& stream, const std::vector<size_t>& pieces) {
    Result result;
    DetectorReading r;
    size_t at = 0;
    for (size_t k = 0; at < stream.size(); ++k) {
        // An empty list means the whole stream at once. With sizes {18}, 40 bytes go in as 18, 18
        // and 4. A list of nothing but zeros would not advance the position, and the loop would
        // not end.
        size_t n = pieces.empty() ? stream.size() - at : std::min(pieces[k % pieces.size()], stream.size() - at);
        while (n > 0) {
            // Feed takes fewer bytes than offered when its buffer fills up. The rest is offered
            // again after Next has run until it returns false, since that scan is what frees
            // space.
            const size_t taken = scanner.Feed(stream.data() + at, n);
            at += taken;
            n -= taken;
            while (scanner.Next(r)) result.readings.push_back(r);
        }
    }
    result.dropped = scanner.DroppedBytes();
    result.frames = scanner.Frames();
    return result;
}

// A new scanner for each pass, so no held bytes, partner frame or counts carry over from one split
// to the next.
Result Scan(size_t length, const Bytes& stream, const std::vector<size_t>& pieces, bool alternating = false) {
    DetectorFrameScanner scanner(length);
    scanner.SetAlternating(alternating, false, ModeNumber(5));
    return Scan(scanner, stream, pieces);
}

// The lower bound of 1 keeps Scan moving forward. The fixed seed makes a failing split repeatable
// with the same standard library.
std::vector<size_t> RandomPieces(unsigned seed, size_t most) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> size(1, most);
    std::vector<size_t> pieces(200);
    for (size_t& p : pieces) p = size(random);
    return pieces;
}

// The expected reading comes from the one-frame decoder, so the scanner tests check how frames are
// found and ordered, not the decoding itself.
DetectorReading Decoded(const Bytes& frame) {
    DetectorReading r;
    EXPECT_TRUE(DecodeDetectorFrame(frame.data(), frame.size(), r));
    return r;
}

void ExpectSame(const std::vector<DetectorReading>& got, const std::vector<DetectorReading>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(got[i].r[c], want[i].r[c]) << "reading " << i << " r" << c;
}

}  // namespace

TEST(DetectorFrameScanner, EverySplitOfAStreamGivesTheSameReadings) {
    for (size_t length : {12u, 13u, 17u, 18u}) {
        for (bool alternating : {false, true}) {
            // The pair count below is for lengths with a phase marker. A 12-byte scanner gives one
            // reading per frame even with alternating switched on.
            if (alternating && (length == 12 || length == 17)) continue;
            SCOPED_TRACE(std::to_string(length) + (alternating ? " alternating" : ""));
            // Frames back to back, then noise, a broken frame and a cut one
            // between them: what the line brings on a bad day.
            std::vector<Bytes> f;
            for (int n = 0; n < 12; ++n) f.push_back(Frame(length, n));
            // Half a frame is 6, 6, 8 or 9 bytes for the four lengths. Good frame 8 follows
            // directly, so its start lies where the rest of frame 7 would have been.
            Bytes cut(f[7].begin(), f[7].begin() + static_cast<long>(length / 2));
            const Bytes stream = Join({Garbage(5), f[0], f[1], f[2], f[3], Garbage(30), f[4], f[5], BadChecksum(f[6]),
                                       cut, f[8], f[9], f[10], f[11], Garbage(length - 1)});
            const Result whole = Scan(length, stream, {}, alternating);
            if (alternating) {
                // Pairs of neighbours only: 1|0, 2|1, 3|2, 5|4, 9|8, 10|9, 11|10.
                ASSERT_EQ(whole.readings.size(), 7u);
                // Frame 0 is the earlier partner and goes first, frame 1 is the current one. Only
                // this pair is checked by value against the decoder.
                DetectorReading first;
                ASSERT_TRUE(DecodeAlternatingFrame(f[0].data(), f[1].data(), length, false, ModeNumber(5), first));
                ExpectSame({whole.readings[0]}, {first});
            } else {
                ExpectSame(whole.readings, {Decoded(f[0]), Decoded(f[1]), Decoded(f[2]), Decoded(f[3]), Decoded(f[4]),
                                            Decoded(f[5]), Decoded(f[8]), Decoded(f[9]), Decoded(f[10]),
                                            Decoded(f[11])});
            }
            // Twelve frames less the broken 6 and the cut 7. Alternating passes count ten as well,
            // although 0, 4 and 8 only become partners and give no reading.
            EXPECT_EQ(whole.frames, 10u);
            // For 18 bytes this is 5 + 30 + 18 + 9 = 62; the closing length - 1 noise bytes are
            // still held.
            EXPECT_EQ(whole.dropped, 5 + 30 + length + length / 2) << "the tail may still become a frame";

            struct Split {
                const char* name;
                std::vector<size_t> pieces;
            };
            // Pieces of length + 1 shift the cut one byte further with each piece. With seed 2024
            // each piece is shorter than a frame, so no frame arrives in one go, while seed 42 can
            // bring several at once.
            const Split splits[] = {
                {"byte by byte", {1}},
                {"frame by frame", {length}},
                {"frame and a byte", {length + 1}},
                {"seed 1", RandomPieces(1, 2 * length)},
                {"seed 7", RandomPieces(7, 3)},
                {"seed 42", RandomPieces(42, 5 * length)},
                {"seed 2024", RandomPieces(2024, length - 1)},
            };
            for (const Split& s : splits) {
                SCOPED_TRACE(s.name);
                const Result split = Scan(length, stream, s.pieces, alternating);
                ExpectSame(split.readings, whole.readings);
                EXPECT_EQ(split.frames, whole.frames);
                EXPECT_EQ(split.dropped, whole.dropped);
            }
        }
    }
}

TEST(DetectorFrameScanner, BrokenBytesCostOnlyThemselves) {
    const size_t L = 18;
    const Bytes a = Frame(L, 0), b = Frame(L, 1), c = Frame(L, 2);
    Bytes wrongEnd = b;
    wrongEnd.back() = 0x0C;
    // A bad frame costs its own 18 bytes and both neighbours are still read. Of 100 noise bytes 83
    // are dropped and 17 held, because a frame could still begin in them.
    struct Case {
        const char* name;
        Bytes stream;
        std::vector<DetectorReading> readings;
        uint64_t dropped;
    } cases[] = {
        {"garbage first", Join({Garbage(40), a, b}), {Decoded(a), Decoded(b)}, 40},
        {"garbage between", Join({a, Garbage(3), b}), {Decoded(a), Decoded(b)}, 3},
        {"bad checksum", Join({a, BadChecksum(b), c}), {Decoded(a), Decoded(c)}, L},
        {"no end byte", Join({a, wrongEnd, c}), {Decoded(a), Decoded(c)}, L},
        {"cut frame, then a good one", Join({Bytes(b.begin(), b.begin() + 11), c}), {Decoded(c)}, 11},
        {"cut to one byte", Join({a, Bytes(1, b[0]), c}), {Decoded(a), Decoded(c)}, 1},
        {"only garbage", Garbage(100), {}, 100 - (L - 1)},
        {"nothing", {}, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const std::vector<size_t>& pieces : {std::vector<size_t>{}, {1}, RandomPieces(3, 7)}) {
            const Result r = Scan(L, k.stream, pieces);
            ExpectSame(r.readings, k.readings);
            EXPECT_EQ(r.dropped, k.dropped);
        }
    }
}

TEST(DetectorFrameScanner, AlternatingFramesPairOnlyWithTheirNeighbour) {
    const size_t L = 13;
    const Bytes f0 = Frame(L, 0), f1 = Frame(L, 1), f2 = Frame(L, 2), f3 = Frame(L, 3);
    DetectorFrameScanner scanner(L);
    scanner.SetAlternating(true, true, ModeNumber(2));
    DetectorReading r;
    ASSERT_EQ(scanner.Feed(f0.data(), L), L);
    EXPECT_FALSE(scanner.Next(r)) << "the first frame only becomes the partner";
    ASSERT_EQ(scanner.Feed(f1.data(), L), L);
    ASSERT_TRUE(scanner.Next(r));
    DetectorReading want;
    ASSERT_TRUE(DecodeAlternatingFrame(f0.data(), f1.data(), L, true, ModeNumber(2), want));
    ExpectSame({r}, {want});
    // A pause on the line: f2 has no partner, f3 pairs with f2.
    scanner.ForgetPartner();
    // Had the partner been kept, f2 would pair with f1 and Next would give a reading here.
    ASSERT_EQ(scanner.Feed(f2.data(), L), L);
    EXPECT_FALSE(scanner.Next(r));
    ASSERT_EQ(scanner.Feed(f3.data(), L), L);
    ASSERT_TRUE(scanner.Next(r));
    ASSERT_TRUE(DecodeAlternatingFrame(f2.data(), f3.data(), L, true, ModeNumber(2), want));
    ExpectSame({r}, {want});
    // Switched off, every frame is a reading of its own.
    scanner.SetAlternating(false);
    ASSERT_EQ(scanner.Feed(f0.data(), L), L);
    ASSERT_TRUE(scanner.Next(r));
    ExpectSame({r}, {Decoded(f0)});
    // Frames without a phase marker never alternate.
    DetectorFrameScanner plain(12);
    plain.SetAlternating(true, true, ModeNumber(5));
    const Bytes p = Frame(12, 4);
    ASSERT_EQ(plain.Feed(p.data(), 12), 12u);
    ASSERT_TRUE(plain.Next(r));
    ExpectSame({r}, {Decoded(p)});
}

TEST(DetectorFrameScanner, AFrameAcrossTheFullBufferIsRead) {
    const size_t L = 17;
    const Bytes f = Frame(L, 5);
    DetectorFrameScanner scanner(L);
    // Noise fills the buffer but for 5 bytes: the frame's head goes in, its
    // rest is refused until a scan makes room.
    const Bytes stream = Join({Garbage(DetectorFrameScanner::kCapacity - 5), f});
    EXPECT_EQ(scanner.Feed(stream.data(), stream.size()), DetectorFrameScanner::kCapacity);
    EXPECT_EQ(scanner.Space(), 0u);
    EXPECT_EQ(scanner.Feed(stream.data(), 1), 0u);
    DetectorReading r;
    // No reading yet, but this call makes the room: it drops the noise down to the last 16 bytes,
    // 11 of noise and the 5 of the frame's head. The 12 refused bytes then fit.
    EXPECT_FALSE(scanner.Next(r));
    EXPECT_EQ(scanner.Held(), L - 1) << "the tail that holds the frame's head";
    const size_t rest = stream.size() - DetectorFrameScanner::kCapacity;
    ASSERT_EQ(scanner.Feed(stream.data() + DetectorFrameScanner::kCapacity, rest), rest);
    ASSERT_TRUE(scanner.Next(r));
    ExpectSame({r}, {Decoded(f)});
    // The 11 noise bytes held back above are counted too once the frame behind them is found, so
    // the total is exactly the noise.
    EXPECT_EQ(scanner.DroppedBytes(), DetectorFrameScanner::kCapacity - 5);

    // A long stream in buffer-sized pieces: frames straddle every refill.
    Bytes longStream;
    std::vector<DetectorReading> want;
    for (int n = 0; n < 200; ++n) {
        const Bytes g = Frame(L, n);
        longStream.insert(longStream.end(), g.begin(), g.end());
        want.push_back(Decoded(g));
    }
    DetectorFrameScanner again(L);
    ExpectSame(Scan(again, longStream, {DetectorFrameScanner::kCapacity}).readings, want);
    EXPECT_EQ(again.DroppedBytes(), 0u);
}

TEST(DetectorFrameScanner, ResetAndLengthChangeDropWhatIsHeld) {
    const Bytes f = Frame(18, 1);
    DetectorFrameScanner scanner(18);
    ASSERT_EQ(scanner.Feed(f.data(), 10), 10u);
    scanner.Reset();  // the link was purged: the frame's head is gone
    // These 8 bytes would complete the frame if Reset had kept the first 10. They stay behind as
    // noise, and the whole frame fed next must be found after them.
    ASSERT_EQ(scanner.Feed(f.data() + 10, 8), 8u);
    DetectorReading r;
    EXPECT_FALSE(scanner.Next(r));
    ASSERT_EQ(scanner.Feed(f.data(), f.size()), f.size());
    EXPECT_TRUE(scanner.Next(r));

    scanner.SetFrameLength(7);  // unknown: the shortest frame
    EXPECT_EQ(scanner.FrameLength(), 12u);
    EXPECT_EQ(scanner.Held(), 0u);
    const Bytes s = Frame(12, 2);
    ASSERT_EQ(scanner.Feed(s.data(), s.size()), s.size());
    ASSERT_TRUE(scanner.Next(r));
    ExpectSame({r}, {Decoded(s)});
}
