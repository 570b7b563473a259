// SPDX-License-Identifier: MIT
#include "cli/OutcomeTexts.h"

#include "channel/DialogTexts.h"
#include "channel/TextId.h"

#include <algorithm>

namespace OutcomeTexts {

QList<int> numbered(const OperationOutcome &outcome)
{
    QList<int> numbers = DialogTexts::of(outcome);
    if (outcome.result == Result::NotApplicable) {
        const int instead = outcome.reason == Reason::VersionUnknown ? TextId::FirmwareVersionUnknown
                                                                       : TextId::FirmwareOlder;
        std::replace(numbers.begin(), numbers.end(), static_cast<int>(TextId::AlreadyLatest), instead);
    }
    return numbers;
}

} // namespace OutcomeTexts
