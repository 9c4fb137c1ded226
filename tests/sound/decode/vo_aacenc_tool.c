/* A second AAC encoder for the test fixtures: VisualOn's, writing ADTS frames.
 *   sound_vo_aacenc IN.wav OUT.aac BITRATE
 * IN is 16-bit PCM in a RIFF file of one or two channels. */

#include <vo-aacenc/cmnMemory.h>
#include <vo-aacenc/voAAC.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Walks the RIFF chunks up to the sample data, sets up the encoder, then feeds it one AAC frame of
   PCM at a time and appends each coded frame to the output. The encoder's calls go in the order
   Init, SetParam, pairs of SetInputData and GetOutputData, Uninit. The exit code is 2 for wrong
   usage, 1 for a failure and 0 for success. */
static uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
/* The bytes 0x44 0xAC give 0xAC44, which is 44100. */
static uint16_t le16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s IN.wav OUT.aac BITRATE\n", argv[0]);
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) return 1;
    unsigned char head[12], chunk[8], fmt[16];
    int channels = 0, rate = 0, bits = 0;
    uint32_t dataBytes = 0;
    if (fread(head, 1, 12, in) != 12 || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4)) return 1;
    /* The walk stops at the data chunk with the file at its first sample, so a fmt chunk must come
       before it; otherwise bits is still 0 and the file is refused below. */
    while (fread(chunk, 1, 8, in) == 8) {
        const uint32_t size = le32(chunk + 4);
        if (!memcmp(chunk, "fmt ", 4) && size >= 16) {
            if (fread(fmt, 1, 16, in) != 16) return 1;
            channels = le16(fmt + 2);
            rate = (int)le32(fmt + 4);
            bits = le16(fmt + 14);
            /* Skips any extension and the pad byte after an odd size: a size of 18 skips 2 bytes,
               and 17 skips 1 + 1. */
            if (fseek(in, (long)(size - 16 + (size & 1)), SEEK_CUR)) return 1;
        } else if (!memcmp(chunk, "data", 4)) {
            dataBytes = size;
            break;
        } else if (fseek(in, (long)(size + (size & 1)), SEEK_CUR)) {
            return 1;
        }
    }
    if (!dataBytes || bits != 16 || channels < 1 || channels > 2) {
        fprintf(stderr, "16-bit PCM of one or two channels wanted\n");
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out) return 1;

    VO_AUDIO_CODECAPI api;
    VO_MEM_OPERATOR mem;
    VO_CODEC_INIT_USERDATA user;
    VO_HANDLE handle = 0;
    AACENC_PARAM params;
    memset(&api, 0, sizeof api);
    memset(&mem, 0, sizeof mem);
    memset(&user, 0, sizeof user);
    memset(&params, 0, sizeof params);
    voGetAACEncAPI(&api);
    mem.Alloc = cmnMemAlloc;
    mem.Copy = cmnMemCopy;
    mem.Free = cmnMemFree;
    mem.Set = cmnMemSet;
    mem.Check = cmnMemCheck;
    /* Makes the encoder allocate through the functions in mem. */
    user.memflag = VO_IMF_USERMEMOPERATOR;
    user.memData = &mem;
    if (api.Init(&handle, VO_AUDIO_CodingAAC, &user) != VO_ERR_NONE) return 1;
    params.sampleRate = rate;
    params.bitRate = atoi(argv[3]);
    params.nChannels = (short)channels;
    /* Gives each frame its own ADTS header, so frames written back to back form a playable stream. */
    params.adtsUsed = 1;
    if (api.SetParam(handle, VO_PID_AAC_ENCPARAM, &params) != VO_ERR_NONE) {
        fprintf(stderr, "parameters refused\n");
        return 1;
    }
    /* An AAC frame takes 1024 samples of each channel, two bytes each: 4096 bytes for stereo, 2048
       for mono. */
    const size_t frameBytes = (size_t)1024 * (size_t)channels * 2;
    unsigned char* pcm = calloc(1, frameBytes);
    unsigned char coded[20480];
    uint32_t left = dataBytes;
    int status = 0;
    while (left > 0) {
        const size_t want = left < frameBytes ? left : frameBytes;
        const size_t got = fread(pcm, 1, want, in);
        /* Ends the loop when the file holds less than its data size claims. */
        if (got == 0) break;
        left -= (uint32_t)got;
        if (got < frameBytes) memset(pcm + got, 0, frameBytes - got); /* the last frame padded */
        VO_CODECBUFFER input, output;
        VO_AUDIO_OUTPUTINFO info;
        memset(&input, 0, sizeof input);
        memset(&output, 0, sizeof output);
        memset(&info, 0, sizeof info);
        input.Buffer = pcm;
        input.Length = (VO_U32)frameBytes;
        api.SetInputData(handle, &input);
        output.Buffer = coded;
        /* Goes in as the room in coded and comes back as the bytes produced, so it is set again
           for each frame. */
        output.Length = sizeof coded;
        if (api.GetOutputData(handle, &output, &info) != VO_ERR_NONE) {
            status = 1;
            break;
        }
        if (fwrite(coded, 1, output.Length, out) != output.Length) {
            status = 1;
            break;
        }
    }
    api.Uninit(handle);
    free(pcm);
    fclose(in);
    /* Closing flushes buffered output, so a failed write may show only here. */
    if (fclose(out)) status = 1;
    return status;
}
