/*
 * Implements Dialogs for tests: each box the program opens is added to the public lists, and its
 * answer is taken from the front of the matching queue. A test fills the queues before acting and
 * reads the lists afterwards. An empty queue gives the fallback answer, No or cancel. Open and
 * save dialogs share fileNames, so their answers are used in the order the program asks.
 */
#pragma once

#include "platform/Dialogs.h"

#include <QStringList>
#include <deque>

// Answers the program's modal boxes from a script and records what they said.
class ScriptedDialogs : public Dialogs
{
public:
    QStringList messages;
    QStringList confirmations;
    QStringList inputCaptions;
    QStringList inputPrompts;
    QStringList inputValues; // what each input box was pre-filled with
    QList<bool> inputMasked;
    std::deque<bool> confirmAnswers;           // default: No
    // A queued std::nullopt answers as a cancel, and the entries after it stay queued.
    std::deque<std::optional<QString>> inputs; // default: cancel
    std::deque<QString> fileNames;             // default: cancel

    void showMessage(QWidget *, const QString &text) override { messages.append(text); }
    bool confirm(QWidget *, const QString &text) override
    {
        confirmations.append(text);
        return take(confirmAnswers, false);
    }
    std::optional<QString> inputBox(QWidget *, const QString &caption, const QString &prompt,
                                    const QString &value, bool masked) override
    {
        inputCaptions.append(caption);
        inputPrompts.append(prompt);
        inputValues.append(value);
        inputMasked.append(masked);
        return take(inputs, std::optional<QString>{});
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return take(fileNames, QString());
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override
    {
        return take(fileNames, QString());
    }

private:
    // Moves the front value out and pops it. With confirmAnswers holding {true}, two confirms
    // return true and then the fallback false.
    template <typename T, typename D> static T take(std::deque<T> &queue, D fallback)
    {
        if (queue.empty())
            return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};
