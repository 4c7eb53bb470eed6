#pragma once

// The word every command line of both tools carries right after the program word. The tools
// refuse to run without it, so a stray start (a user typing the name) does nothing harmful.
inline constexpr char LaunchToken[] = "MVX";
