#pragma once

namespace tessaril {

// What is recorded: unsigned 8-bit samples, cut into blocks that wait in a queue of `buffers`.
struct CaptureFormat {
    int sampleRate = 0;  // samples per second
    int channels = 0;
    int blockBytes = 0;  // bytes per block handed on
    int buffers = 0;     // blocks in rotation between the recording and the analysing thread
};

}  // namespace tessaril
