// Image helpers of the neural classifier over noveral::Image, and the input
// preparation of the nets: crop, aspect-keeping scale and the 29 x 29 fit.
#pragma once

#include "NeuralTypes.h"

#include <memory>

namespace bv {
struct DibImage;
}

namespace noveral {

// Side of the square picture every net reads.
constexpr int kNetInputSide = 29;

// Pixel type 2: one channel, 3: three channels, 0: empty, other: 255 channels.
std::shared_ptr<Image> MakeImage(int width, int height, int pixelType);
// Fewer pixels of 128 or more than below 128 (first channel).
bool ImageIsMostlyDark(const Image& image);
void InvertImageBytes(Image& image);
// Clipped to the image; one channel takes the low byte, three take RGB.
void FillImageRect(Image& image, int x, int y, int width, int height, std::uint32_t colour);
std::shared_ptr<Rect> ImageBounds(const Image& image);

// The rectangle as a new image of its size; outside pixels are 0.
Image CropImage(const Image& image, const Rect& rect);
// Scales a one-channel image to width x height, keeping the aspect ratio
// when asked (the fitted side gets the rounded other extent). Throws
// std::runtime_error "only scaling grayscale images supported" otherwise.
Image ScaleGrayImage(const Image& image, int width, int height, bool keepAspect);
// The image scaled into a 29 x 29 canvas of 255, centred.
Image FitImage(const Image& image);
// The 29 x 29 net input of a rectangle: column-major, 1.0 for black and
// -0.9921875 for white.
void PrepareNetInput(const Image& image, const Rect& rect, float* input);

// A one-channel copy of an 8-bit page, top row first; null for a page that
// is not 8 bits per pixel or has no pixels.
std::shared_ptr<Image> CopyImageToNetImage(const bv::DibImage* page);
// Whether the image already holds what CopyImageToNetImage would make of
// the page: its size and its rows byte for byte.
bool ImageHoldsPage(const Image& image, const bv::DibImage* page);

} // namespace noveral
