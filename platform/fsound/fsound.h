// The sound library subset: one MPEG music stream mixed into one output device.
//
// Purpose: the FSOUND calls the demo makes, on libmpg123 (decoding) and SDL2 audio (output).
//
// Use, from one thread (the "main thread"):
//   FSOUND_File_SetCallbacks(open, close, read, seek, tell);   // every file goes through these
//   FSOUND_SetOutput(FSOUND_OUTPUT_WINMM);                      // the system's audio, via SDL
//   FSOUND_GetNumDrivers(), FSOUND_GetDriverName(i);           // SDL's playback devices
//   FSOUND_SetDriver(i); FSOUND_SetMixer(...); FSOUND_Init(44100, 64, 0);
//   FSOUND_SetSFXMasterVolume(255); FSOUND_SetVolumeAbsolute(0, 255); FSOUND_SetVolume(0, 255);
//   FSOUND_STREAM* s = FSOUND_Stream_OpenMpeg("track1.mp3", mode);
//   FSOUND_Stream_Play(0, s);  ...  FSOUND_GetCPUUsage();  ...
//   FSOUND_Stream_Stop(s); FSOUND_Stream_Close(s); FSOUND_Close();
//
// Behaviour:
// - Output type 1 is the only one: SDL's audio. Drivers are SDL's playback devices in SDL's
//   order; at most FSOUND_MAX_DRIVERS are listed, each name cut to FSOUND_MAX_DRIVER_NAME
//   characters and always zero-terminated. Driver 0 with no device listed is SDL's default;
//   FSOUND_SetDriver with an index that is not listed says so and keeps the default, driver 0.
// - FSOUND_Init opens the driver at the mixing rate, 16-bit stereo, with a software mixer of
//   the given number of channels. Volumes run from 0 to 255 (full scale); a channel's gain is
//   its volume / 255, times the SFX master volume / 255 unless its volume was set absolute.
// - A stream is decoded on the fly on SDL's audio thread, read only through the file
//   callbacks, converted to stereo and to the mixing rate, and played once; every
//   FSOUND_Stream_Play starts it from the beginning. The mode flags change nothing: the stream
//   never loops whatever its loop bits, and the sample format bits (8/16 bits, mono/stereo)
//   describe raw samples, not MPEG data, whose format comes from the file.
// - FSOUND_GetCPUUsage is the share of real time the audio thread spends decoding and mixing,
//   in percent (0 to 100), over the last quarter second of output.
// - Nothing the main thread owns is touched by the audio thread except the channel table
//   (stream binding, volumes) under a lock that the audio thread takes only to copy it or to
//   mark a stream ended, never while decoding. Stop and Close wait until the audio thread has
//   left the stream, at most one buffer of 1024 frames.
//
// Limits: one output device; MPEG audio only; no samples, 3D, effects or recording.
// Failures return FALSE / NULL / -1 and print one line on stderr saying why there is no sound.
#pragma once

#define F_API
#define F_CALLBACKAPI

typedef struct FSOUND_STREAM FSOUND_STREAM;

// File callbacks. The handle is whatever the open callback returns (0 when the file cannot be
// opened); it is pointer-sized so that a C runtime stream pointer fits.
typedef void*(F_CALLBACKAPI* FSOUND_OPENCALLBACK)(const char* name);
typedef void(F_CALLBACKAPI* FSOUND_CLOSECALLBACK)(void* handle);
typedef int(F_CALLBACKAPI* FSOUND_READCALLBACK)(void* buffer, int size, void* handle);
typedef int(F_CALLBACKAPI* FSOUND_SEEKCALLBACK)(void* handle, int pos, signed char mode);
typedef int(F_CALLBACKAPI* FSOUND_TELLCALLBACK)(void* handle);

// Output types: the system's audio is the one provided.
enum FSOUND_OUTPUTTYPES {
    FSOUND_OUTPUT_WINMM = 1,
};

// Mixer types: every type selects the same floating-point software mixer.
enum FSOUND_MIXERTYPES {
    FSOUND_MIXER_AUTODETECT = 0,
    FSOUND_MIXER_BLENDMODE = 1,
    FSOUND_MIXER_MMXP5 = 2,
    FSOUND_MIXER_MMXP6 = 3,
    FSOUND_MIXER_QUALITY_AUTODETECT = 4,
    FSOUND_MIXER_QUALITY_FPU = 5,
    FSOUND_MIXER_QUALITY_MMXP5 = 6,
    FSOUND_MIXER_QUALITY_MMXP6 = 7,
};

// Mode flags of a sound or stream.
#define FSOUND_LOOP_OFF 0x00000001
#define FSOUND_LOOP_NORMAL 0x00000002
#define FSOUND_LOOP_BIDI 0x00000004
#define FSOUND_8BITS 0x00000008
#define FSOUND_16BITS 0x00000010
#define FSOUND_MONO 0x00000020
#define FSOUND_STEREO 0x00000040
#define FSOUND_UNSIGNED 0x00000080
#define FSOUND_SIGNED 0x00000100

// Channel index meaning "any free channel".
#define FSOUND_FREE (-1)

// The driver table's limits.
#define FSOUND_MAX_DRIVERS 16
#define FSOUND_MAX_DRIVER_NAME 255

signed char F_API FSOUND_File_SetCallbacks(FSOUND_OPENCALLBACK useropen,
                                           FSOUND_CLOSECALLBACK userclose,
                                           FSOUND_READCALLBACK userread,
                                           FSOUND_SEEKCALLBACK userseek,
                                           FSOUND_TELLCALLBACK usertell);

signed char F_API FSOUND_SetOutput(int outputtype);
int F_API FSOUND_GetNumDrivers();
// The name of driver `id`, zero-terminated, valid until the next FSOUND_GetNumDrivers or
// FSOUND_Close; NULL for an index that is not listed.
const char* F_API FSOUND_GetDriverName(int id);
signed char F_API FSOUND_SetDriver(int driver);
signed char F_API FSOUND_SetMixer(int mixer);

signed char F_API FSOUND_Init(int mixrate, int maxsoftwarechannels, unsigned int flags);
void F_API FSOUND_Close();

void F_API FSOUND_SetSFXMasterVolume(int volume);
signed char F_API FSOUND_SetVolume(int channel, int vol);
signed char F_API FSOUND_SetVolumeAbsolute(int channel, int vol);
// TRUE while a stream plays on the channel.
signed char F_API FSOUND_IsPlaying(int channel);

float F_API FSOUND_GetCPUUsage();

FSOUND_STREAM* F_API FSOUND_Stream_OpenMpeg(const char* filename, unsigned int mode);
// Returns the channel the stream plays on, or -1.
int F_API FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream);
signed char F_API FSOUND_Stream_Stop(FSOUND_STREAM* stream);
signed char F_API FSOUND_Stream_Close(FSOUND_STREAM* stream);
