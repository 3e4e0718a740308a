/* A failure as the library records it: what failed, on which file, the kind of error and the
 * system's own code. Every failing preparation or job of an object leaves one, read with
 * ClipwerkGetLastFailure(); ClipwerkDescribeFailure() gives it as one plain sentence that names
 * the file, in the same words on every system. Plain C types only. */
#pragma once

#include "clipwerk/clipwerk.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What failed. */
typedef enum ClipwerkFailedStep {
    CLIPWERK_FAILED_NOTHING = 0,
    CLIPWERK_FAILED_OPEN = 1,   /* opening an existing file */
    CLIPWERK_FAILED_CREATE = 2, /* making an output */
    CLIPWERK_FAILED_READ = 3,
    CLIPWERK_FAILED_WRITE = 4, /* writing, or closing what was written */
    CLIPWERK_FAILED_SEEK = 5,
    CLIPWERK_FAILED_TRUNCATE = 6, /* cutting a file to its new end */
    CLIPWERK_FAILED_FLUSH = 7,    /* putting a file on stable storage */
    CLIPWERK_FAILED_RESTORE = 8,  /* putting an in-place target back as it was */
    /* Free space: below the floor (detail: the free MB, detail2: the floor), too little above
     * it for the job (detail: the MB needed, detail2: the MB free above the floor), or not
     * measurable. The file is the output's folder. */
    CLIPWERK_FAILED_SPACE_FLOOR = 9,
    CLIPWERK_FAILED_SPACE_NEEDED = 10,
    CLIPWERK_FAILED_SPACE_UNKNOWN = 11,
    CLIPWERK_FAILED_FORMAT = 12, /* not a file the jobs take; detail: the check's HRESULT */
    /* an input's format is not the one before it; detail: 0, or (second interface) the field
     * that differs from the first input's, 1 to 5: sample kind, rate, channels, bits, block
     * align */
    CLIPWERK_FAILED_FORMATS_DIFFER = 13,
    CLIPWERK_FAILED_NAMES = 14,       /* two names lead to one file where they must not */
    CLIPWERK_FAILED_CHANGED = 15,     /* another program changed it after the job was planned */
    CLIPWERK_FAILED_ENDED_EARLY = 16, /* it ended before the audio that was planned */
    CLIPWERK_FAILED_TOO_LARGE = 17,   /* the combined file would pass 2 GiB */
    /* a planned piece holds no audio; in a preparation whose lengths pass the source's end,
     * detail: the frames asked for, detail2: the frames the source holds */
    CLIPWERK_FAILED_EMPTY_PIECE = 18,
    CLIPWERK_FAILED_MEMORY = 19,
    /* not a PCM WAVE file the second interface reads; detail: the layout fault | its byte << 8,
     * detail2: the fault's own detail (for the fmt chunk's: the format fault << 32 | its value) */
    CLIPWERK_FAILED_LAYOUT = 20,
    /* the first input cannot be extended in place; detail: a ClipwerkInPlaceCause, detail2: the
     * combined audio's bytes */
    CLIPWERK_FAILED_IN_PLACE = 21
} ClipwerkFailedStep;

/* Why a first input cannot be extended in place. */
typedef enum ClipwerkInPlaceCause {
    /* a RIFF file that would outgrow 4 GiB has no JUNK chunk of 28 bytes or more first, to
     * become its ds64 chunk */
    CLIPWERK_IN_PLACE_NO_DS64_ROOM = 1,
    CLIPWERK_IN_PLACE_HEADER_TOO_LARGE = 2 /* its audio begins past 4 GiB */
} ClipwerkInPlaceCause;

/* Which file, by its part in the job. */
typedef enum ClipwerkFileRole {
    CLIPWERK_ROLE_NONE = 0,
    CLIPWERK_ROLE_SOURCE = 1, /* a divide's source */
    CLIPWERK_ROLE_PIECE = 2,  /* a divide's output; index: its place among the outputs, from 1 */
    CLIPWERK_ROLE_INPUT = 3,  /* a combine's input; index: its place among the inputs, from 1 */
    CLIPWERK_ROLE_OUTPUT = 4, /* a combine's output */
    CLIPWERK_ROLE_FOLDER = 5  /* the folder of the output named by the index's role */
} ClipwerkFileRole;

/* The error's kind, the same on every system. */
typedef enum ClipwerkErrorKind {
    CLIPWERK_ERROR_NONE = 0,
    CLIPWERK_ERROR_NOT_FOUND = 1,
    CLIPWERK_ERROR_NO_FOLDER = 2, /* a part of the path that must be a folder is not one */
    CLIPWERK_ERROR_DENIED = 3,    /* no permission, a read-only volume, or a folder */
    CLIPWERK_ERROR_BUSY = 4,      /* another program holds the file */
    CLIPWERK_ERROR_FULL = 5,
    CLIPWERK_ERROR_BAD_NAME = 6,
    CLIPWERK_ERROR_INVALID = 7,
    CLIPWERK_ERROR_NO_MEMORY = 8,
    CLIPWERK_ERROR_IO = 9,
    CLIPWERK_ERROR_EXISTS = 10,
    CLIPWERK_ERROR_CHANGED = 11,
    CLIPWERK_ERROR_LINK = 12,
    CLIPWERK_ERROR_OTHER = 13
} ClipwerkErrorKind;

#define CLIPWERK_FAILURE_NAME_SIZE 4096

typedef struct ClipwerkFailure {
    int32_t step;        /* a ClipwerkFailedStep */
    int32_t role;        /* a ClipwerkFileRole */
    int32_t index;       /* for a piece or an input, from 1; else 0 */
    int32_t kind;        /* a ClipwerkErrorKind; CLIPWERK_ERROR_NONE where no system call failed */
    int32_t nativeCode;  /* the system's own code (a Win32 code on Windows), 0 where none */
    int32_t restoreCode; /* where putting an in-place file back also failed: the system's code */
    uint64_t detail;
    uint64_t detail2;
    char name[CLIPWERK_FAILURE_NAME_SIZE]; /* the file's name, UTF-8, NUL-terminated */
} ClipwerkFailure;

/* The last failure of `object` (one this library made), since its latest preparation or start:
 * S_OK with *out filled, S_FALSE (and *out zeroed) when there is none, E_POINTER for a null
 * argument, E_INVALIDARG for an object that is not this library's. */
CLIPWERK_API HRESULT CLIPWERK_CALL ClipwerkGetLastFailure(IClipwerk* object, ClipwerkFailure* out);

/* The failure as one sentence, UTF-8, into text[0..size): the length of the whole sentence
 * (without its NUL), which may exceed size - 1 where it was cut short. */
CLIPWERK_API uint32_t CLIPWERK_CALL ClipwerkDescribeFailure(const ClipwerkFailure* failure,
                                                            char* text, uint32_t size);

#ifdef __cplusplus
}
#endif
