/*
 * Checks the VAT arithmetic of the proxy (IncludeVAT, RemoveVAT and GrossMargin) and its
 * ExistsInBasket call, on the scripted server only. A rate is looked up by code in the ALIV coded
 * list. ExpectRate scripts the statements of one such lookup with #ALIV already present.
 * fDescribed limits the layout read to the fixture's first lookup, since the proxy keeps the key
 * fields once read.
 */
#include "ProxyFixture.h"

namespace {

// The same keyed select the coded-table tests expect.
const QString kSelect = QStringLiteral("select * from #ALIV where T_ALIV_COD=:T_ALIV_COD ");

class VatTest : public ProxyTest
{
protected:
    void SetUp() override
    {
        ProxyTest::SetUp();
        if (!IsSkipped())
            ConnectProxy();
    }

    // The reading of one VAT entry, answered with aRate (no row for an invalid variant).
    void ExpectRate(const QVariant& aRate)
    {
        // #ALIV is reported present, so no decode is scripted.
        fServer.Expect("select case when object_id('tempdb..[#ALIV]') is null then 0 else 1 end as Value",
                       {{"Value"}, {{1}}});
        // std::exchange answers the old flag and sets it, so only the first call scripts the
        // layout read.
        if (!std::exchange(fDescribed, true))
            fServer.Expect("select * from pgupr01f where p4arc='TABEL00F' and p4frm='ALIV' and "
                           "isnull(annullato,'')<>'S' order by p4arc,p4frm,p4seq",
                           {{"P4Fie", "P4FiR"}, {{"TBKEY", "T_ALIV_COD"}}});
        // An invalid aRate gives a zero-row answer, the shape of an unknown code.
        fServer.Expect(kSelect,
                       aRate.isValid() ? TScriptedRows{{"T_ALIV_PRC"}, {{aRate}}} : TScriptedRows{{"T_ALIV_PRC"}, {}});
    }

    // Starts false in each test, as each test gets its own fixture object.
    bool fDescribed = false;
};

Currency Money(const char* aText)
{
    return Currency::Parse(QString::fromLatin1(aText));
}

}

TEST_P(VatTest, ExactQuotientsRoundedOnceToCentsHalvesToEven)
{
    SKIP_WHEN_REAL_SERVER("coded lists are scripted here");
    struct Case
    {
        bool include;
        const char* value;
        const char* rate;
        const char* expected;
    };
    // Traced: 10.00 less 23% is 10/1.23 = 8.130..., so 8.13. 0.15 plus 10% is exactly 0.165, a
    // half, which goes to the even 0.16, while 0.275 goes to 0.28 and -0.165 to -0.16. At rate 0,
    // 0.0105 stays as it is and rounds to 0.01.
    for (const Case c :
         {Case{true, "100.00", "23", "123.00"}, Case{false, "123.00", "23", "100.00"},
          Case{false, "10.00", "23", "8.13"}, Case{true, "0.15", "10", "0.16"}, Case{true, "0.25", "10", "0.28"},
          Case{true, "-0.15", "10", "-0.16"}, Case{false, "0.0105", "0", "0.01"}}) {
        SCOPED_TRACE(testing::Message() << c.value << (c.include ? " + " : " - ") << c.rate);
        ExpectRate(QVariant::fromValue(Money(c.rate)));
        const Currency result =
            c.include ? fProxy.IncludeVAT(Money(c.value), "NOR") : fProxy.RemoveVAT(Money(c.value), "NOR");
        EXPECT_EQ(result, Money(c.expected)) << result.ToString().toStdString();
    }
}

TEST_P(VatTest, AnUnknownCodeOrRateIsAnErrorNeverZero)
{
    SKIP_WHEN_REAL_SERVER("coded lists are scripted here");
    // No row: the code is unknown.
    ExpectRate(QVariant());
    EXPECT_EQ(ErrorOf([&] { fProxy.IncludeVAT(Money("10"), "ZZ"); }), "Unknown VAT code [ZZ]");
    // A row whose rate is a null double, which must also fail rather than count as zero.
    ExpectRate(QVariant(QMetaType::fromType<double>()));
    EXPECT_EQ(ErrorOf([&] { fProxy.RemoveVAT(Money("10"), "NUL"); }), "Unknown VAT code [NUL]");
}

TEST_P(VatTest, GrossMarginOfThePriceWithoutVat)
{
    SKIP_WHEN_REAL_SERVER("coded lists are scripted here");
    // These three calls need no rate lookup, as the price carries no VAT. (100-80)/100 gives 20, a
    // zero price gives zero instead of a division error, and 1/3 comes back with four decimals.
    EXPECT_EQ(fProxy.GrossMargin(Money("80"), Money("100"), false, "NOR"), Money("20.0000"));
    EXPECT_EQ(fProxy.GrossMargin(Money("80"), Money("0"), false, "NOR"), Currency());
    EXPECT_EQ(fProxy.GrossMargin(Money("2"), Money("3"), false, "NOR"), Money("33.3333"));
    ExpectRate(QVariant::fromValue(Money("23")));
    // 123 with 23% VAT included is 100 without it, so the margin is again 20.
    EXPECT_EQ(fProxy.GrossMargin(Money("80"), Money("123"), true, "NOR"), Money("20.0000"));
}

TEST_P(VatTest, BasketMembershipIsAskedOnTheProxyItIsCalledOn)
{
    SKIP_WHEN_REAL_SERVER("the basket procedure belongs to the back-office database");
    ASSERT_EQ(MercaltoProxy, nullptr);   // no program proxy: the call must not need one
    const QString sql = "exec sp_ExistsInBasket :item,:itemtype,:basketcode";
    fServer.Expect(sql, {{"ExistsInBasket"}, {{1}}});
    fServer.Expect(sql, {{"ExistsInBasket"}, {{0}}});
    EXPECT_TRUE(fProxy.ExistsInBasket("A1", "I", "B9"));
    EXPECT_FALSE(fProxy.ExistsInBasket("A2", "I", "B9"));
    // The bindings follow the placeholder order (item, item type, basket code), and the item type
    // is bound as a string.
    const auto& bindings = fServer.Calls()[1].fBindings;
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].value, QVariant("A1"));
    EXPECT_EQ(bindings[2].value, QVariant("B9"));
    EXPECT_EQ(bindings[1].dataType, ftString);
}

// Only the scripted instance exists; no test here runs against a real server.
INSTANTIATE_TEST_SUITE_P(Scripted, VatTest, ::testing::Values(false));
