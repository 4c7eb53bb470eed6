#pragma once

// The worker's step for a copied stream (see Pipeline::copied): a packet read from the input
// goes to the output as it is, its times moved so that the range starts at 0.

#include "av_ptr.h"
#include "output_file.h"
#include "pipeline.h"

#include <string>

namespace quodec {

// Takes the packet into the output, holds it, or leaves it out when it lies outside the
// range; false, with `error` set, when the output refuses it.
bool copyPacket(Pipeline& pipeline, av::PacketPtr packet, OutputFile& output, std::string& error);

} // namespace quodec
