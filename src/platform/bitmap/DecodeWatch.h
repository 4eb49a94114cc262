#pragma once

#include "platform/bitmap/ImageFileError.h"

#include <cstdint>
#include <exception>
#include <functional>

namespace albumen {

// Why a decode was ended before its picture was whole, other than by its data.
enum class DecodeStopReason {
    Unwanted, // whoever asked for the picture no longer wants it (a folder left, a Cancel)
    ProgramEnding, // the program is ending
};

// A decode ended by DecodeWatch: not a fault of the picture, and nothing to remember about it.
class DecodeStopped : public ImageFileError {
public:
    explicit DecodeStopped(DecodeStopReason reason);
    DecodeStopReason reason() const { return reason_; }

private:
    DecodeStopReason reason_;
};

// Whether `failure` is a decode DecodeWatch ended (DecodeStopped): nothing was found out
// about the picture, so there is nothing to say or remember about it.
bool IsDecodeStopped(const std::exception_ptr& failure);

// The hard ceiling on the time a decode of a picture from outside takes, which holds
// whatever shape the picture has and whether or not the rules read it right: a rule can
// miss a shape, the clock cannot. Every decode is allowed CPU time (of its own thread, so
// a busy machine or a wait for the decode budget does not count) for the pixels it was
// granted memory for and for the picture's data it read: a picture of any kind decodes in
// a small part of that, a crafted one that makes a decoder walk its data again and again
// does not, and is refused (PictureRefused, TookTooLong) once it has had its time.
//
// A decode also ends as soon as the program ends or the picture is no longer wanted
// (DecodeStopped): the decoders ask `check` as they go (our readers for each row, libjpeg's
// and libpng's progress hooks, Qt's readers whenever they read their data).
class DecodeWatch {
public:
    // On the thread that decodes: the decodes made while it lives end as soon as
    // `stillWanted` says no (it is asked from this thread, often: keep it cheap).
    class Scope {
    public:
        explicit Scope(std::function<bool()> stillWanted);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class DecodeWatch;
        Scope* outer_;
        std::function<bool()> stillWanted_;
    };

    // One decode of one picture; decodes within it (a picture's own preview, a JPEG inside a
    // container) share its time. Starts the clock on this thread.
    class Decode {
    public:
        Decode();
        ~Decode();
        Decode(const Decode&) = delete;
        Decode& operator=(const Decode&) = delete;

    private:
        bool outermost_;
    };

    // Raises DecodeStopped when the decode is no longer wanted or the program ends, and
    // PictureRefused (TookTooLong) when the decode has used up its time.
    static void check();
    // For C decoders that must leave by their own error path: whether `check` would raise.
    static bool due();

    // The decode on this thread was granted memory for `pixels` more pixels of a picture of
    // `width` x `height`: its time grows by theirs. `what` names the kind in a refusal.
    static void allowFor(
        std::int64_t pixels, const char* what, std::int64_t width, std::int64_t height);

    // The decode on this thread has read its picture's data up to byte `end`: its time grows
    // by the data beyond what it had read (PictureSource's reads, a picture decoded from
    // memory as a whole).
    static void readUpTo(std::int64_t end);

    // Ends every decode running and every one started from now on: the program is ending.
    static void endEveryDecode();

    // The time every decode is allowed: `fixedMs`, `nanosecondsPerPixel` for each pixel
    // granted and `nanosecondsPerByte` for each byte of data read. For tests; the defaults
    // are restored by resetTimeAllowance.
    static void setTimeAllowance(std::int64_t fixedMs, std::int64_t nanosecondsPerPixel,
        std::int64_t nanosecondsPerByte = 0);
    static void resetTimeAllowance();
    // Undoes endEveryDecode, for tests.
    static void resumeDecodes();

private:
    static bool unwanted();
};

} // namespace albumen
