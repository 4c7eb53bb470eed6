#pragma once

namespace quodec {

// Opens and closes, once, the decoders of the usual FLV streams and the encoders of the
// probe's dummy output, so that their static tables are built in the probe server and every
// child shares them instead of building its own. Touches no file.
void warmUpProbeCodecs();

} // namespace quodec
