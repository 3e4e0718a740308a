/* A WAVE file's header as the library reads it: the verdict its jobs would give the file, the
 * format fields, the sizes and positions, the chunks met on the way to the audio and what lies
 * behind it. Plain C types only, so that any caller can fill and read the record.
 *
 * The record grows at its end only, and its caller says how much of it it knows: `size` is set
 * to sizeof(ClipwerkWaveInspection) before the call, and the library fills no more than that. A
 * caller built against an older, smaller record so keeps working with a newer library, and one
 * built against a newer record learns from `size` on return how much an older library filled. */
#pragma once

#include "clipwerk/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The verdict: why a job would refuse the file, or CLIPWERK_WAVE_ACCEPTED. */
typedef enum ClipwerkWaveVerdict {
    CLIPWERK_WAVE_ACCEPTED = 0,
    CLIPWERK_WAVE_READ_FAILED = 1,     /* detail: the system error code */
    CLIPWERK_WAVE_NOT_RIFF = 2,        /* it does not begin with "RIFF" */
    CLIPWERK_WAVE_FILE_SIZE = 3,       /* its length is not its RIFF size + 8 */
    CLIPWERK_WAVE_NOT_WAVE = 4,        /* a RIFF file of another form */
    CLIPWERK_WAVE_NOT_FMT = 5,         /* its first chunk is not "fmt " */
    CLIPWERK_WAVE_FORMAT_TAG = 6,      /* not PCM; detail: the format tag */
    CLIPWERK_WAVE_CHANNELS = 7,        /* not mono or stereo; detail: the channel count */
    CLIPWERK_WAVE_BLOCK_ALIGN = 8,     /* not 2 or 4; detail: the block align */
    CLIPWERK_WAVE_BITS_PER_SAMPLE = 9, /* not 16; detail: the bits per sample */
    CLIPWERK_WAVE_SEEK_FAILED = 10,    /* detail: the system error code */
    CLIPWERK_WAVE_NO_DATA = 11,        /* the file ends before a data chunk */
    CLIPWERK_WAVE_CHUNK_TOO_LARGE = 12 /* a chunk declares 2^31 bytes or more; detail: its size */
} ClipwerkWaveVerdict;

#define CLIPWERK_INSPECT_MAX_CHUNKS 32

typedef struct ClipwerkWaveChunk {
    char id[4];      /* as in the file, not NUL-terminated */
    uint32_t size;   /* as its size field declares */
    uint64_t offset; /* of the chunk's id */
} ClipwerkWaveChunk;

typedef struct ClipwerkWaveInspection {
    /* Set by the caller to the bytes of its record; on return, the bytes the library filled. */
    uint32_t size;
    int32_t opened;    /* 1 when the file could be opened for reading */
    int32_t openError; /* the system error code of a failed open (a Win32 code on Windows) */
    int32_t verdict;   /* a ClipwerkWaveVerdict */
    int32_t detail;
    /* The verdict of the same reading with the length test left out. When the verdict is
     * CLIPWERK_WAVE_FILE_SIZE, the fields below come from that reading, so that a file whose
     * length no longer matches its header still shows its layout. */
    int32_t layoutVerdict;
    int32_t layoutDetail;
    uint16_t formatTag;
    uint16_t channels;
    uint32_t sampleRate;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint32_t fmtSize;
    uint32_t riffSize;
    uint32_t dataSize; /* as the data chunk declares */
    uint64_t dataPos;  /* of the first audio byte, 0 when no data chunk was reached */
    uint64_t fileSize;
    uint32_t chunkCount; /* every chunk met (at most 2^32 - 1), which may exceed the entries kept */
    ClipwerkWaveChunk chunks[CLIPWERK_INSPECT_MAX_CHUNKS];
    ClipwerkWaveChunk lastChunk; /* the last chunk met, kept or not; zero when none was met */
    /* Behind the audio that the data size counts, inside the RIFF chunk and the file: where the
     * whole chunks that follow the audio end, the audio's end itself when none follows it. Any
     * bytes from there to the end of the RIFF chunk belong to no chunk. 0 when no data chunk
     * was reached, or when the audio that it counts ends beyond the RIFF chunk or the file. */
    uint64_t chunksBehindEnd;
    int32_t id3v1Tag; /* 1 when the file's last 128 bytes are an ID3v1 tag (they begin "TAG") */
    /* 1 when the open failed because the name leads to a folder, which Windows refuses with the
     * same code as a file that may not be read */
    int32_t openFolder;

    /* The fixed header's fields before this offset hold what the file holds there; those behind
     * it are zero. The jobs' reading stops at the field it refuses; the rest of a refused format
     * chunk is read besides, as far as the file holds it, so that all of it can be shown. */
    uint64_t fieldsEnd;
    /* The file's first bytes, for naming what a refused file holds in place of "RIFF", "WAVE"
     * and the "fmt " chunk's id: bytes 0-3, 8-11 and 12-15, zero beyond `headBytes`, the count
     * of its first 60 bytes (the fixed header of the extensible form) that were read: fewer
     * only in a shorter file, none when they could not be read. */
    char riffId[4];
    char formType[4];
    char firstChunkId[4];
    uint32_t headBytes;
    /* What the WAVE_FORMAT_EXTENSIBLE form (format tag 0xFFFE) adds behind the PCM fields, read
     * when its fmt chunk and the file hold all of it (extensionRead 1). subFormatTagged is 1
     * when the sub-format GUID names an ordinary format tag, subFormatTag, in the frame
     * 0000xxxx-0000-0010-8000-00AA00389B71. */
    int32_t extensionRead;
    uint16_t validBitsPerSample;
    uint16_t subFormatTag;
    uint32_t channelMask;
    int32_t subFormatTagged;
    GUID subFormat;
    /* When no data chunk was found because the file ends inside the header of the chunk behind
     * the last one met, that chunk's id, if the file holds it; else zeros. */
    char cutChunkId[4];

    /* Where the RIFF chunk ends, as its size says. */
    uint64_t riffEnd;
    /* What ends a file whose layout reads right (layoutVerdict CLIPWERK_WAVE_ACCEPTED), so that
     * no tag or chunk is taken for audio; all zero for any other file. tailEnd: where the RIFF
     * chunk is to end, the file's end or the start of an ID3v1 tag behind the audio.
     * tailChunksAt: where whole chunks begin that follow one another to exactly tailEnd (a
     * LIST of tags, an "id3 " chunk), tailEnd when none do; tailChunks: how many. They are
     * looked for right behind the audio that the data size counts, and when that audio does not
     * end at tailEnd, in the file's last 8 MiB. */
    uint64_t tailEnd;
    uint64_t tailChunksAt;
    uint64_t tailChunks;
    /* A known chunk (LIST, "id3 ", JUNK, ...) right behind the audio that the data size counts
     * that runs past tailEnd: the file was cut inside it. Zero when there is none. */
    ClipwerkWaveChunk brokenChunk;
    /* A known chunk at riffEnd from which whole chunks run to the end of the file: chunks that
     * the RIFF size does not count. Zeros when there is none. */
    char chunkAfterRiff[4];
    /* 1 when what lies behind the audio could not be read; tailError: the system's code. Any
     * read that fails behind the header fails the verdict too, as CLIPWERK_WAVE_READ_FAILED
     * with the system's code in `detail`: what the record would have shown is not known. */
    int32_t tailReadFailed;
    int32_t tailError;
} ClipwerkWaveInspection;

/* Reads the header of the file at `path` (UTF-8) into *out, whose `size` the caller has set.
 * S_OK once the file was opened and read, whatever the verdict; E_FAIL when it cannot be opened
 * (out->openError tells why: a file that a job is writing is busy); E_POINTER for a null
 * argument; E_INVALIDARG for a `size` smaller than the first record that had one (everything up
 * to tailError); E_OUTOFMEMORY. Nothing is written to the file. */
CLIPWERK_API HRESULT CLIPWERK_CALL ClipwerkInspectWave(const char* path,
                                                       ClipwerkWaveInspection* out);

#ifdef __cplusplus
}
#endif
