#pragma once

// The kill tests stop a save child at moments spread over its own work, not over a time
// measured once: a busy machine slows the child's save, and moments taken from a quieter
// run would all fall before its end (or after it). The child prints "ready", then "at
// <percent>" at each step of a save's progress and "saved" after each save; a moment is
// placed after one of these lines, by the time a measured run took from that line on.

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <vector>

namespace albumen::test {

class SaveChildSteps {
public:
    // Reads a whole run of a child started with its steps: the milliseconds from each line
    // ("ready" first) to the next. False when the child said nothing for a minute or did not
    // end normally.
    bool measure(QProcess& child)
    {
        m_gaps.clear();
        QElapsedTimer clock;
        clock.start();
        qint64 last = -1;
        for (;;) {
            while (child.canReadLine()) {
                child.readLine();
                const qint64 now = clock.elapsed();
                if (last >= 0)
                    m_gaps.push_back(now - last);
                last = now;
            }
            if (child.state() == QProcess::NotRunning)
                break;
            if (!child.waitForReadyRead(60000) && child.state() != QProcess::NotRunning)
                return false;
        }
        return last >= 0 && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

    // The lines of the measured run after "ready".
    int steps() const { return int(m_gaps.size()); }

    // Where the kill of `round` of `rounds` lands: at moments spread evenly over the measured
    // time of `runs` saves one after the other, from right after "ready" to after the last
    // "saved", each told as the last line the child printed before it and the time since.
    // A busy machine stretches the steps, not the place in the save a moment stands for.
    struct Moment {
        int line;
        qint64 delayMs;
    };
    Moment momentOf(int round, int rounds, int runs = 1) const
    {
        qint64 total = 0;
        for (const qint64 gap : m_gaps)
            total += gap;
        const qint64 at = rounds > 1 ? total * runs * round / (rounds - 1) : 0;
        qint64 before = 0; // the measured time up to the line
        const int lines = steps() * runs;
        for (int line = 0; line < lines; ++line) {
            // in a run of several saves, each "saved" starts the next save as "ready" did
            const qint64 gap = m_gaps[std::size_t(line % steps())];
            if (before + gap > at)
                return {line, at - before};
            before += gap;
        }
        return {lines, 0}; // after the last "saved"
    }

    // Waits until the child has printed the line numbered `line` or has ended, then for the
    // moment's delay. False when the child said nothing for a minute.
    static bool waitFor(QProcess& child, const Moment& moment)
    {
        int read = -1;
        while (read < moment.line) {
            while (read < moment.line && child.canReadLine()) {
                child.readLine();
                ++read;
            }
            if (read >= moment.line || child.state() == QProcess::NotRunning)
                break;
            if (!child.waitForReadyRead(60000) && child.state() != QProcess::NotRunning)
                return false;
        }
        if (moment.delayMs > 0)
            QThread::usleep(static_cast<unsigned long>(moment.delayMs * 1000));
        return true;
    }

private:
    std::vector<qint64> m_gaps;
};

} // namespace albumen::test
