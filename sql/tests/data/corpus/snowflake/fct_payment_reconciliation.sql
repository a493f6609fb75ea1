with ledger as (
    select * from __ref('stg_erp__cash_ledger')
),
processor as (
    select * from __ref('stg_payments__settlements')
),

ledger_daily as (
    select
        settlement_reference,
        booking_date,
        currency,
        sum(amount) as ledger_amount
    from ledger
    where account_code in ('1100', '1105')
    group by all
),

processor_daily as (
    select
        settlement_reference,
        payout_date as booking_date,
        currency,
        sum(gross_amount - fee_amount) as processor_amount
    from processor
    group by all
)

select
    coalesce(l.settlement_reference, p.settlement_reference) as settlement_reference,
    coalesce(l.booking_date, p.booking_date) as booking_date,
    coalesce(l.currency, p.currency) as currency,
    l.ledger_amount,
    p.processor_amount,
    zeroifnull(l.ledger_amount) - zeroifnull(p.processor_amount) as difference,
    case
        when l.settlement_reference is null then 'missing_in_ledger'
        when p.settlement_reference is null then 'missing_at_processor'
        when equal_null(l.ledger_amount, p.processor_amount) then 'matched'
        when abs(l.ledger_amount - p.processor_amount) < 0.01 then 'rounding'
        else 'mismatch'
    end as reconciliation_status
from ledger_daily l
full outer join processor_daily p
    on l.settlement_reference = p.settlement_reference
    and l.currency = p.currency
