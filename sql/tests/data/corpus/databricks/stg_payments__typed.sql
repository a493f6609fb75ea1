-- Types the raw payment feed; amounts that do not parse become null instead of
-- failing the run.
with raw_payments (
    select
        payment_id,
        payload:amount?::decimal(18, 2) as amount,
        payload:currency?::string as currency,
        payload:captured_at?::timestamp as captured_at,
        cast(payload:method as string collate utf8_lcase) as payment_method
    from bronze.payments_raw
),

deduped (
    select *, row_number() over (partition by payment_id order by captured_at desc) as rn
    from raw_payments
)

select payment_id, amount, currency, captured_at, payment_method
from deduped
where rn = 1
  and amount is not null
