// The walk over every tag of an FLV file and the readers of the codec set-ups it finds decide
// whether a stream is copied, so any byte string must give an answer (or none) without a fault,
// and the answer must hold together.

#include "codec_headers.h"
#include "flv_stream_walk.h"
#include "fuzz_support.h"

namespace {

void checkStream(const media::FlvStreamFacts& stream) {
    FUZZ_CHECK(stream.packets >= 0 && stream.bytes >= 0);
    FUZZ_CHECK(stream.setups >= 0);
    FUZZ_CHECK(!stream.firstSetup || stream.setups >= 1);
    if (stream.packets > 0 && stream.forward) {
        FUZZ_CHECK(stream.firstMs <= stream.lastMs);
    }
    FUZZ_CHECK(media::averageBitRate(stream) >= 0);
    if (stream.firstSetup) {
        const auto& bytes = *stream.firstSetup;
        if (const auto sps = quodec::readAvcConfig(bytes.data(), bytes.size())) {
            FUZZ_CHECK(sps->width > 0 && sps->height > 0);
            FUZZ_CHECK(sps->chromaFormat >= 0 && sps->chromaFormat <= 3);
        }
        if (const auto aac = quodec::readAacConfig(bytes.data(), bytes.size())) {
            FUZZ_CHECK(aac->objectType > 0 && aac->sampleRate > 0);
            FUZZ_CHECK(aac->channels >= 0 && aac->channels <= 8);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const MemoryFile file(data, size);
    const std::optional<media::FlvStreamWalk> walk = media::walkFlvStreams(file.path());
    // The set-up readers also take the raw bytes, as a damaged container may hand them over.
    quodec::readAvcConfig(data, size);
    quodec::readAacConfig(data, size);
    if (!walk) {
        return 0;
    }
    FUZZ_CHECK(size >= 13);
    FUZZ_CHECK(walk->keyPictures.size() <= media::MaxKeyPictures);
    checkStream(walk->video);
    checkStream(walk->audio);
    return 0;
}
