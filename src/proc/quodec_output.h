#pragma once
// The transcoder's output text, parsed in one place.
