// What the encoders of a job can take: a job record whose choices an encoder
// would refuse is moved to the nearest values it accepts.
#pragma once

#include "app/records.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace orv::frontend {

// The encoder that a job's codec field names ("Auto": the default of the
// container the job writes). Null for stream copy or when there is none.
const AVCodec* EncoderForJob(const FileOutputSet& job, AVMediaType type);

// True for the five picture sizes of the H.263 encoder.
bool IsH263Size(int width, int height);
// The H.263 size for a wanted size: the largest that fits inside it, else
// the smallest.
void NearestH263Size(int* width, int* height);

// Moves the sample rate to one the audio encoder supports (nearest; the
// higher of two equally near), an odd frame size to the even size below it,
// an "h263" job's size to an H.263 size, and an
// MP4-family container that cannot carry the job's codecs to the 3GP or MOV
// container of the same family that can (H.263 in an .mp4 file).
void FitJobToEncoders(FileOutputSet& job);

}  // namespace orv::frontend
