// The FLV head reader decides whether a source is described from its tags, so any byte string
// must give an answer (or none) without a fault, and the answer must hold together.

#include "flv_head.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<media::FlvHead> head = media::readFlvHead(data, size);
    if (!head) {
        return 0;
    }
    FUZZ_CHECK(size >= 9);
    FUZZ_CHECK(head->pictures.size() <= media::FlvHead::HeadPackets);
    FUZZ_CHECK(head->sounds.size() <= media::FlvHead::HeadPackets);
    FUZZ_CHECK(head->pictures.empty() || head->videoCodec >= 0);
    FUZZ_CHECK(head->sounds.empty() || head->audioFormat >= 0);
    for (const media::FlvPictureHead& picture : head->pictures) {
        // A size is read whole or not at all; 16 bits each at most.
        FUZZ_CHECK((picture.width == 0) == (picture.height == 0));
        FUZZ_CHECK(picture.width <= 65535 && picture.height <= 65535);
        FUZZ_CHECK(picture.milliseconds >= 0 && picture.milliseconds <= 0xffffffffLL);
    }
    for (const media::FlvSoundHead& sound : head->sounds) {
        FUZZ_CHECK(sound.sampleRate == 0 ||
                   (sound.sampleRate >= 8000 && sound.sampleRate <= 48000));
        FUZZ_CHECK(sound.channels == 0 || sound.channels == 1 || sound.channels == 2);
    }
    return 0;
}
