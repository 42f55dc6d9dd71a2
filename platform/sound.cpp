/*
 * Measures a WAV file from its chunks, then plays it while a local event loop keeps the call from
 * returning. The duration serves twice: zero rejects the file, and any other value sets the time
 * limit. The loop ends when playback stops, an error is reported or the timer fires, and only the
 * first counts as success.
 */
#include "platform/sound.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"
#include "platform/text_file.h"

namespace platform {

namespace {
// Needs four bytes from at onwards. The casts to unsigned char stop sign extension: 44 AC 00 00
// gives 44100.
uint32_t Le32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
}  // namespace

uint32_t WavDurationMs(const std::string& path) {
    std::string b;
    if (!ReadFileBytes(path, b) || b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return 0;
    uint32_t byteRate = 0;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t size = Le32(b, at + 4);
        std::string id = b.substr(at, 4);
        // The byte rate follows the format tag, channel count and sample rate, 8 bytes into the
        // chunk's content.
        if (id == "fmt " && at + 8 + 16 <= b.size()) byteRate = Le32(b, at + 8 + 8);
        if (id == "data") {
            if (byteRate == 0) return 0;
            // A truncated file counts only the bytes really present. The 64-bit type keeps the
            // product below from overflowing: 88200 bytes at 176400 per second give 500 ms.
            uint64_t bytes = std::min<uint64_t>(size, b.size() - (at + 8));
            return static_cast<uint32_t>(std::min<uint64_t>(bytes * 1000 / byteRate, UINT32_MAX));
        }
        // Chunks are padded to an even length: one of size 5 takes 8 + 5 + 1 = 14 bytes.
        at += 8 + static_cast<size_t>(size) + (size & 1);
    }
    return 0;
}

bool PlaySoundFile(const std::string& path) {
    const std::string file = ResolvePath(path);
    uint32_t duration = WavDurationMs(file);
    if (duration == 0 || QCoreApplication::instance() == nullptr) return false;
    if (QMediaDevices::defaultAudioOutput().isNull()) return false;

    QSoundEffect effect;
    QEventLoop loop;
    bool started = false;
    bool finished = false;
    QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
        if (effect.status() == QSoundEffect::Ready && !started) {
            started = true;
            effect.play();
        } else if (effect.status() == QSoundEffect::Error) {
            loop.quit();
        }
    });
    QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
        if (!effect.isPlaying() && started) {
            finished = true;
            loop.quit();
        }
    });
    // Loading and playing both happen within this bound, whatever the device does.
    QTimer::singleShot(static_cast<int>(std::min<uint32_t>(duration + 2000, kMaxSoundMs)), &loop, &QEventLoop::quit);
    effect.setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
    // Covers a source that is Ready once setSource returns; started prevents a second play().
    if (effect.status() == QSoundEffect::Ready && !started) {
        started = true;
        effect.play();
    }
    // A quit() before exec() has no effect, so after an early error the loop would run until the
    // timer.
    if (effect.status() != QSoundEffect::Error) loop.exec(QEventLoop::ExcludeUserInputEvents);
    effect.stop();
    return finished;
}

}  // namespace platform
