with orders as (
    select * from __ref('stg_shop__orders')
),
refunds as (
    select * from __ref('stg_shop__refunds')
),
fx as (
    select * from __ref('int_fx_rates_daily')
),

refund_totals as (
    select order_id, sum(amount) as refund_amount, count(*) as refund_count
    from refunds
    group by order_id
)

select
    o.order_id,
    o.customer_id,
    o.order_ts,
    date(o.order_ts) as order_date,
    o.currency,
    o.gross_amount,
    ifnull(r.refund_amount, 0) as refund_amount,
    o.gross_amount - ifnull(r.refund_amount, 0) as net_amount,
    safe_divide(o.gross_amount - ifnull(r.refund_amount, 0), fx.rate_to_usd) as net_amount_usd,
    safe_cast(o.discount_code as string) as discount_code,
    if(r.refund_count > 0, true, false) as has_refund,
    case
        when o.gross_amount = 0 then 'free'
        when safe_divide(r.refund_amount, o.gross_amount) >= 0.99 then 'fully_refunded'
        when r.refund_amount > 0 then 'partially_refunded'
        else 'kept'
    end as refund_state
from orders o
left join refund_totals r using (order_id)
left join fx
    on fx.quote_currency = o.currency
    and fx.date_day = date(o.order_ts)
