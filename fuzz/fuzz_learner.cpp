// The learner's pure functions on arbitrary requests and search fields.
#include "core/recipe/formencoding.h"
#include "core/recipe/learner.h"
#include "fuzzinput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QList<QString> f = fuzzFields(data, size, 8);
    LearnerInput input;
    input.address = f.at(0);
    input.body = PostDataToText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    input.searchTexts = QStringList { f.at(1), f.at(2), f.at(3) };
    input.userName = f.at(4);
    input.password = f.at(5);
    input.learnt = size > 0 && (data[0] & 1);
    input.armed = size > 0 && (data[0] & 2);
    const LearnerResult result = learnRequest(input);
    if (result.matchCount < 0 || result.matchCount > input.searchTexts.size())
        std::abort();

    const QString encoded = formEncode(f.at(6));
    for (const QChar c : encoded) {
        if (c.unicode() > 0x7e || c.unicode() < 0x21)
            std::abort(); // a form-encoded value is printable ASCII without blanks
    }
    IsMatching(f.at(1), f.at(0));
    SpacesToPlus(f.at(7));
    PlaceholderToken(f.at(2));
    if (CutSearchPageTitle(f.at(7)).size() > f.at(7).size())
        std::abort();

    // A typing record as a page's report or a project file may hold it, whatever it is.
    const TypingRecord record = learnTypingRecord(TypingRecord::fromJson(f.at(0)), input.searchTexts);
    if (!record.isEmpty() && learnTypingRecord(record, input.searchTexts).isEmpty())
        std::abort(); // a learnt record still holds its tokens' texts and its way of setting off
    carriesPlaceholder(f.at(6), input.searchTexts);
    return 0;
}
