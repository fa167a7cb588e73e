// genregister --households N --seed S --out DIR
// Writes a synthetic register of N households into DIR (made when missing; it must not hold
// a register yet). The same seed gives the same register.
#include "bench/gen/generator.h"
#include "platform/dbf/dbf.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

// Turns pairs of command-line options into a reggen::Options, hands it to reggen::generateRegister
// and prints the counts that come back. Progress, usage text and errors go to stderr, so stdout
// carries the summary alone. The exit code is 2 for a bad command line, 1 when generation throws
// and 0 on success.
int usage()
{
    std::fprintf(stderr, "usage: genregister --households N --seed S --out DIR\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    reggen::Options options;
    bool haveOut = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Every option takes a value, so a flag left last, as in "--out d --seed", ends in the
        // usage text.
        if (i + 1 >= args.size())
            return usage();
        // Steps onto the value here; the loop's own increment then lands on the next flag.
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--households"))
            options.households = v.toInt(&ok);
        else if (a == QLatin1String("--seed"))
            options.seed = v.toULongLong(&ok);
        else if (a == QLatin1String("--out"))
            options.folder = v, haveOut = true;
        else
            return usage();
        if (!ok)
            return usage();
    }
    // Only --out is compulsory: without --households or --seed the defaults in reggen::Options
    // stand, and the household count, given or default, must be at least 1.
    if (!haveOut || options.households < 1)
        return usage();
    try {
        const reggen::Summary s = reggen::generateRegister(options, [](int done, int total) {
            std::fprintf(stderr, "\r%d / %d households", done, total);
        });
        std::fprintf(stderr, "\n");
        std::printf("households %d (cancelled %d, entered later %d), volumes %d\n", s.households,
                    s.cancelled, s.enteredLater, s.volumes);
        std::printf("member rows %d, parcel rows %d, photos %d, buildings %d\n", s.members, s.parcels,
                    s.photos, s.buildings);
        std::printf("lease contracts %d, concession contracts %d, chapter 12/13/14 records %d/%d/%d\n",
                    s.leaseContracts, s.concessionContracts, s.producerCertificates, s.successions,
                    s.preemptions);
        std::printf("mention rows %d, log entries %d, issued certificates %d\n", s.mentionRows,
                    s.logEntries, s.issuedCertificates);
        std::printf("seconds %.1f\n", s.seconds);
    } catch (const dbf::Error& e) {
        // The progress line ends without a newline, so one is printed first to keep the message
        // off it.
        std::fprintf(stderr, "\n%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\n%s\n", e.what());
        return 1;
    }
    return 0;
}
