// Observers: registration order, masks, veto, and clean-up from both ends.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Observer.h"

namespace {

// Every target appends "name:type" here, so one vector shows the order in which the source called
// them.
std::vector<std::string> g_calls;

class CLogTarget : public CObserverTarget
{
public:
    explicit CLogTarget(std::string name, int answer = 1) : m_name(std::move(name)), m_answer(answer) {}
    int HandleEvent(CObserverSource*, CObserverEvent* e) override
    {
        g_calls.push_back(m_name + ":" + std::to_string(e->m_nType));
        // The answer given to FireEvent; 0 is a veto.
        return m_answer;
    }
    std::string m_name;
    int m_answer;
};

TEST(Observer, TargetsAreCalledInOrderByMaskAndTheFirstZeroVetoes)
{
    g_calls.clear();
    CObserverSource source;
    CLogTarget a("a");
    CLogTarget b("b", 0);
    CLogTarget c("c");
    CLogTarget never("never");
    CObserverTarget plain;
    source.RegisterTarget(&a, 0x3);
    source.RegisterTarget(&never, 0);
    source.RegisterTarget(&b, 0x2);
    source.RegisterTarget(&c, 0x1);
    source.RegisterTarget(&plain, 0xFF);
    source.RegisterTarget(&c, 0x2);  // a second registration keeps the first mask

    CObserverEvent one(0x1);
    EXPECT_EQ(source.FireEvent(&source, &one), 1);
    // c is called once, so its second registration did not add a second entry.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:1", "c:1"}));

    g_calls.clear();
    CObserverEvent two(0x2);
    // b's 0 makes the whole FireEvent answer 0; c is not called, since its mask stays 0x1.
    EXPECT_EQ(source.FireEvent(&source, &two), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:2", "b:2"}));

    g_calls.clear();
    CObserverEvent none(0x100);
    EXPECT_EQ(source.FireEvent(&source, &none), 1) << "no target called, no veto";
    EXPECT_TRUE(g_calls.empty());
}

TEST(Observer, DestroyingEitherSideUnregisters)
{
    g_calls.clear();
    CObserverSource source;
    CLogTarget keep("keep");
    {
        CLogTarget gone("gone");
        source.RegisterTarget(&gone, 1);
        source.RegisterTarget(&keep, 1);
        EXPECT_EQ(source.GetTargetCount(), 2);
    }
    // Destroying a registered target removed it from the source.
    EXPECT_EQ(source.GetTargetCount(), 1);
    CObserverEvent e(1);
    source.FireEvent(&source, &e);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"keep:1"}));

    auto other = std::make_unique<CObserverSource>();
    other->RegisterTarget(&keep, 1);
    other.reset();
    // The target no longer refers to the destroyed source; leaving the remaining one still works.
    source.FireEvent(&source, &e);
    // Only keep was called on this second firing.
    EXPECT_EQ(g_calls.size(), 2u);
}

}  // namespace
