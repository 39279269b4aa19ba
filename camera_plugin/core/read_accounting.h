// What a read request owes and how the rest of it is taken off the device
// when a read comes short or cannot be placed.
#pragma once

#include <cstdint>

#include "CCamAPIDll.h"
#include "win32.h"

namespace cvpix {

// Reads and throws away `bytes` bytes that the camera still owes for a
// request, in bounded chunks, so that none of them can be taken for the next
// image. Ends early at a failed or short read: the camera has no more.
// Returns true when every byte came.
bool DrainDevice(HANDLE device, uint64_t bytes);

// Reads a whole frame of `bytes` bytes in bounded chunks and throws it away,
// for a frame no buffer is had for. The frame may come in pieces, so a
// short read does not end it; a failed or empty one does. Returns true when
// every byte came.
bool DiscardFrame(HANDLE device, uint64_t bytes);

}  // namespace cvpix

// The bytes the camera sends for a read request of this exposure (the area
// as the request encodes it, divided by the bins): what a read owes before
// it counts as whole, which can be less than the buffer the image needs
// (a model 90 width that is not a multiple of 4). The guide head (sensor 1)
// sends one byte per sample.
uint64_t RequestedBytes(const CCamAPIDll::Exposure& e, int scale, unsigned char sensor,
                        unsigned bytesPerSample);
