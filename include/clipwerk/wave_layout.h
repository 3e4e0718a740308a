/* Any PCM WAVE file as the frame-exact interface reads it: its container (RIFF, RF64, BW64),
 * the full format, the audio's place with 64-bit sizes, the descriptive chunks (bext and its time
 * reference, iXML, LIST INFO, cue points), the other chunks and what follows the RIFF chunk; with
 * the verdict of IClipwerk's own header check beside it. Plain C types only.
 *
 * The record grows at its end only, as ClipwerkWaveInspection does: `size` is set to
 * sizeof(ClipwerkWaveLayoutRecord) before the call, the library fills no more than that and says
 * on return how much it filled. */
#pragma once

#include "clipwerk/types.h"
#include "clipwerk/wave_check.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ClipwerkWaveContainer {
    CLIPWERK_CONTAINER_RIFF = 0,
    CLIPWERK_CONTAINER_RF64 = 1,
    CLIPWERK_CONTAINER_BW64 = 2
} ClipwerkWaveContainer;

/* Why the layout reader refuses a file, or CLIPWERK_LAYOUT_ACCEPTED. */
typedef enum ClipwerkLayoutFault {
    CLIPWERK_LAYOUT_ACCEPTED = 0,
    CLIPWERK_LAYOUT_READ_FAILED = 1,      /* detail: the system error code */
    CLIPWERK_LAYOUT_NOT_RIFF = 2,         /* it begins with none of RIFF, RF64, BW64 */
    CLIPWERK_LAYOUT_NOT_WAVE = 3,         /* a RIFF file of another form */
    CLIPWERK_LAYOUT_NO_DS64 = 4,          /* RF64 or BW64 without a whole ds64 chunk first */
    CLIPWERK_LAYOUT_DS64_TABLE = 5,       /* the ds64 table runs past its chunk */
    CLIPWERK_LAYOUT_NO_TABLE_SIZE = 6,    /* a chunk defers its size to a missing table entry */
    CLIPWERK_LAYOUT_CHUNK_ID = 7,         /* a chunk id is not four printable characters */
    CLIPWERK_LAYOUT_TOO_MANY_CHUNKS = 8,  /* detail: the limit */
    CLIPWERK_LAYOUT_TRUNCATED = 9,        /* the file ends inside a chunk or the RIFF chunk */
    CLIPWERK_LAYOUT_DATA_PAST_END = 10,   /* the data chunk claims more than the file holds */
    CLIPWERK_LAYOUT_CHUNK_PAST_RIFF = 11, /* a chunk runs past the RIFF chunk's end */
    CLIPWERK_LAYOUT_NO_FMT = 12,
    CLIPWERK_LAYOUT_NO_DATA = 13,
    CLIPWERK_LAYOUT_TWO_FMT = 14,
    CLIPWERK_LAYOUT_TWO_DATA = 15,
    CLIPWERK_LAYOUT_FMT_TOO_LARGE = 16, /* detail: its size */
    CLIPWERK_LAYOUT_FORMAT = 17,        /* the fmt chunk's fields are refused */
    CLIPWERK_LAYOUT_METADATA = 18       /* a descriptive chunk cannot be read or is malformed */
} ClipwerkLayoutFault;

#define CLIPWERK_LAYOUT_MAX_CHUNKS 32
#define CLIPWERK_LAYOUT_REASON_BYTES 256

typedef struct ClipwerkLayoutChunk {
    char id[4];      /* as in the file, not NUL-terminated */
    uint64_t offset; /* of the chunk's id */
    uint64_t size;   /* of its body, from the ds64 table where its own field defers to it */
} ClipwerkLayoutChunk;

typedef struct ClipwerkWaveLayoutRecord {
    /* Set by the caller to the bytes of its record; on return, the bytes the library filled. */
    uint32_t size;
    int32_t opened;       /* 1 when the file could be opened for reading */
    int32_t openError;    /* the system error code of a failed open (a Win32 code on Windows) */
    int32_t fault;        /* a ClipwerkLayoutFault */
    uint64_t faultOffset; /* of the chunk the fault was met at, where there is one */
    uint64_t faultDetail;
    /* The refusal in one plain sentence (UTF-8, NUL-terminated); empty when accepted. */
    char reason[CLIPWERK_LAYOUT_REASON_BYTES];

    /* The fields below are those of an accepted layout; zero for a refused one. */
    int32_t container;     /* a ClipwerkWaveContainer */
    uint16_t formatTag;    /* as declared: 1 PCM, 3 IEEE float, 0xFFFE extensible */
    uint16_t subFormatTag; /* for the extensible form, its subformat's tag (1 or 3); else 0 */
    int32_t isFloat;       /* 1 for IEEE float samples, 0 for integers */
    uint16_t bitsPerSample;
    uint16_t validBits; /* the extensible form's valid bits per sample; 0 for a plain header */
    uint16_t channels;
    uint16_t blockAlign;
    uint32_t channelMask; /* the extensible form's speaker mask; 0 for a plain header */
    uint32_t sampleRate;
    uint32_t byteRate;
    uint64_t frames;
    uint64_t dataOffset; /* of the first audio byte */
    uint64_t dataSize;
    uint64_t fileSize;
    uint64_t riffEnd;     /* the first byte behind the RIFF chunk */
    uint64_t sampleCount; /* the ds64 chunk's, in an RF64 or BW64 file; else 0 */

    int32_t hasBext;
    int32_t hasTimeReference; /* bext holds its time reference */
    uint64_t timeReference;   /* the recording's first frame, in frames since midnight */
    int32_t hasIxml;
    uint32_t ixmlBytes;
    int32_t hasListInfo;
    uint32_t infoTagCount; /* the LIST INFO entries, handed over one by one by the tag sink */
    uint32_t cuePointCount;
    uint32_t cueLabelCount; /* of LIST adtl */

    /* Every chunk but fmt and data, in file order, as far as the record holds them. */
    uint32_t chunkCount;
    ClipwerkLayoutChunk chunks[CLIPWERK_LAYOUT_MAX_CHUNKS];
    uint64_t bytesAfterRiff; /* no audio, left where they are */
    int32_t id3v1Tag;        /* those bytes end in an ID3v1 tag */

    /* IClipwerk's own header check of the same file: 1 when it takes it; else its
     * ClipwerkWaveVerdict and detail (see wave_check.h). */
    int32_t clipwerkAccepted;
    int32_t clipwerkVerdict;
    int32_t clipwerkDetail;
} ClipwerkWaveLayoutRecord;

/* Called once for each LIST INFO entry, in file order: its id (4 bytes, not NUL-terminated) and
 * its text as the file holds it, trailing NULs left off (`bytes` long, not NUL-terminated). The
 * pointers are valid during the call only. */
typedef void(CLIPWERK_CALL* ClipwerkInfoTagSink)(void* context, const char* id, const char* value,
                                                 uint32_t bytes);

/* Reads the layout of the file at `path` (UTF-8) into *out, whose `size` the caller has set, and
 * hands the LIST INFO entries of an accepted layout to `tags` (which may be null). S_OK once the
 * file was opened and read, whatever the verdict; E_FAIL when it cannot be opened (openError
 * says why); E_POINTER for a null path or record; E_INVALIDARG for a `size` smaller than this
 * first record; E_OUTOFMEMORY. Nothing is written to the file. */
CLIPWERK_API HRESULT CLIPWERK_CALL ClipwerkReadWaveLayout(const char* path,
                                                          ClipwerkWaveLayoutRecord* out,
                                                          ClipwerkInfoTagSink tags, void* context);

/* Both readings of the file at `path` from one open and one read of its head: IClipwerk's
 * header check into *inspection, as ClipwerkInspectWave gives it, and the layout into *layout,
 * as ClipwerkReadWaveLayout gives it (its clipwerk* fields from that same check). Both records'
 * `size` must be at least this library's. The file is opened without a lock: one that a job is
 * writing is refused as busy (E_FAIL, openError in both records). Results as for
 * ClipwerkReadWaveLayout. */
CLIPWERK_API HRESULT CLIPWERK_CALL ClipwerkProbeWave(const char* path,
                                                     ClipwerkWaveInspection* inspection,
                                                     ClipwerkWaveLayoutRecord* layout,
                                                     ClipwerkInfoTagSink tags, void* context);

#ifdef __cplusplus
}
#endif
