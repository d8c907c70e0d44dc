#include "tune/render_notes.h"

namespace warblet {

// Placeholder: renders nothing.
int32_t renderNotes(NoteFrequencyTable& /*frequencies*/,
                    SampleBuffer& /*buffer*/, float /*volume*/,
                    TextView /*noteText*/, int32_t /*tempo*/,
                    int32_t /*sampleRate*/, int32_t /*bitsPerSample*/,
                    StatusConsole& /*console*/) {
  return 0;
}

int64_t countTuneFrames(NoteFrequencyTable& /*frequencies*/,
                        TextView /*noteText*/, int32_t /*tempo*/,
                        int32_t /*sampleRate*/) {
  return 1;
}

}  // namespace warblet
