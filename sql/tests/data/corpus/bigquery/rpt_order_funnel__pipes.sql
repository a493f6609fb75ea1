-- A reporting model written in pipe syntax from start to end.
with orders as (
    from __ref('stg_shop__orders')
    |> where order_status not in ('cancelled', 'test')
    |> extend date_trunc(ordered_at, week) as order_week
),

sessions as (
    select * from __ref('int_ga4__sessions')
    |> select session_key, user_id, session_start, landing_page,
),

refunds as (
    from __ref('stg_stripe__refunds') as r
    |> aggregate sum(r.amount_cents) / 100 as refunded_amount, count(*) as refund_count
       group by r.order_id
)

from orders as o
|> left join sessions as s
     on s.user_id = o.customer_id
    and s.session_start between timestamp_sub(o.ordered_at, interval 1 day) and o.ordered_at
|> left join refunds using (order_id)
|> set refunded_amount = coalesce(refunded_amount, 0)
|> extend
     o.total_amount - refunded_amount as net_amount,
     landing_page like '/campaign/%' as from_campaign
|> drop landing_page
|> rename session_key as attributed_session
|> aggregate
     count(distinct order_id) as orders,
     sum(net_amount) as net_revenue,
     countif(from_campaign) as campaign_orders
   group and order by order_week desc, channel
|> where orders > 0
|> window sum(net_revenue) over (partition by channel order by order_week) as running_revenue
|> order by order_week desc, net_revenue desc
|> limit 520
