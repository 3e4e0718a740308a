/*
 * Chooses and builds the header for a divide's pieces, and works out which size fields change when
 * the source itself is cut down to its first piece. Nothing here touches a file: each field is
 * returned with its offset, width, old value and new value.
 */
#include "component/frames_divide.h"

#include "wave/ds64.h"

namespace clipwerk::component {

namespace {
// The ds64 chunk stands first, behind the 12 bytes of the container's head.
constexpr uint64_t kDs64Riff = 20;
constexpr uint64_t kDs64Data = 28;
constexpr uint64_t kDs64Samples = 36;
constexpr uint64_t kRiffField = 4;

bool Sixty4(const FramesDivide& divide) {
    return divide.layout.container != wave::Container::kRiff;
}
}  // namespace

bool TakesCanonicalPieces(const wave::WaveLayout& layout, const wave::Metadata& metadata) {
    const wave::AudioFormat& format = layout.format;
    const bool described =
        metadata.bext || metadata.ixml || metadata.listInfo || !metadata.cues.empty();
    return !described && layout.container == wave::Container::kRiff &&
           format.formatTag == wave::kFormatPcm && format.bitsPerSample == 16 &&
           format.channels <= 2 && layout.fmt.offset == 12 && layout.trailingBytes == 0;
}

wave::WaveHeader FramesPieceHeader(const FramesDivide& divide, size_t k) {
    const wave::Metadata piece =
        wave::PieceMetadata(divide.metadata, divide.starts[k], divide.counts[k]);
    const std::vector<wave::MetaChunk> chunks = wave::MetadataChunks(piece);
    return wave::MakeWaveHeader(divide.layout.format, 0, chunks);
}

SizeFields InPlaceDataFields(const FramesDivide& divide, uint64_t pieceBytes) {
    const wave::WaveLayout& layout = divide.layout;
    SizeFields fields;
    // Both tests are needed: a plain RIFF file has no ds64 chunk to defer to, and an RF64 file may
    // still keep a real size in its 32-bit field.
    if (Sixty4(divide) && divide.dataField == wave::kDeferredSize) {
        fields.Add({kDs64Data, 8, divide.ds64Data, pieceBytes});
        // The sample count counts frames, so 4000 bytes of 4-byte frames give 1000.
        fields.Add({kDs64Samples, 8, divide.ds64Samples, pieceBytes / divide.frameBytes()});
    } else {
        fields.Add({layout.data.offset + 4, 4, divide.dataField, pieceBytes});
    }
    return fields;
}

SizeFields InPlaceRiffFields(const FramesDivide& divide, uint64_t end) {
    SizeFields fields;
    if (Sixty4(divide) && divide.riffField == wave::kDeferredSize) {
        fields.Add({kDs64Riff, 8, divide.ds64Riff, end - 8});
    } else {
        // A RIFF size leaves out the 8 bytes of id and size before it: an end of 4044 gives 4036.
        fields.Add({kRiffField, 4, divide.riffField, end - 8});
    }
    return fields;
}

}  // namespace clipwerk::component
