#pragma once

namespace vuplay {

// The sound as the player hands it to the audio device: interleaved signed 16-bit samples.
struct AudioFormat {
    int rate = 44100;
    int channels = 2;

    int bytesPerFrame() const { return channels * 2; }
    int bytesPerSecond() const { return rate * bytesPerFrame(); }
};

} // namespace vuplay
