#pragma once
// A fixed-capacity byte queue (first in, first out) between a producer and a consumer.
// A write never fails for lack of room: the oldest bytes are dropped to make space, so
// the consumer always reads the most recent data. Reads take exactly the bytes asked
// for, or nothing.
//
// The queue holds no lock and allocates only in its constructor; each user keeps it on
// one thread or guards it with a mutex of its own.

#include <memory>

class CStdMemBuffer {
public:
    explicit CStdMemBuffer(int capacity);
    ~CStdMemBuffer();

    CStdMemBuffer(const CStdMemBuffer&) = delete;
    CStdMemBuffer& operator=(const CStdMemBuffer&) = delete;

    // Empties the queue; the storage stays allocated.
    void clear();
    int getFree() const { return m_free; }
    int getUsed() const { return m_capacity - m_free; }
    int capacity() const { return m_capacity; }

    // Appends `length` bytes, dropping the oldest bytes when they do not fit (of a block
    // larger than the capacity only its last `capacity` bytes are kept). False only for
    // a length of 0 or less, or a null source.
    bool putBlock(const void* src, int length);
    // Takes exactly `length` bytes into `dst` (or skips them when `dst` is null). False,
    // with nothing taken, when fewer are queued or `length` is 0 or less.
    bool getBlock(void* dst, int length);

private:
    std::unique_ptr<unsigned char[]> m_data;
    int m_readPos = 0;
    int m_writePos = 0;
    int m_free = 0;
    int m_capacity = 0;
};
