-- Refund facts: the banding rule as an inline function with its characteristics,
-- the CTEs after a WITH of their own, as Trino writes them.
with
    function refund_band(amount double)
        returns varchar
        language sql
        deterministic
        returns null on null input
        comment 'bands refunds for the finance dashboard'
        return case when amount >= 500 then 'large' when amount >= 50 then 'medium' else 'small' end
with recursive
    refunds as (
        select refund_id, order_id, refunded_at, amount
        from __ref('stg_refunds')
    ),
    days (d) as (
        select date '2024-01-01'
        union all
        select d + interval '1' day from days where d < date '2024-01-31'
    )

select
    days.d,
    refund_band(r.amount) as band,
    count(r.refund_id) as refunds,
    sum(r.amount) as refunded
from days
left join refunds as r on date(r.refunded_at) = days.d
group by 1, 2
