with sends as (
    select * from __ref('stg_esp__sends')
),
opens as (
    select * from __ref('stg_esp__opens')
),
clicks as (
    select * from __ref('stg_esp__clicks')
),
unsubscribes as (
    select * from __ref('stg_esp__unsubscribes')
),
orders as (
    select * from __ref('fct_orders')
)

select
    s.campaign_id,
    s.campaign_name,
    trunc(s.sent_at) as send_date,
    count(distinct s.recipient_id) as recipients,
    count(distinct o.recipient_id) as openers,
    count(distinct c.recipient_id) as clickers,
    count(distinct u.recipient_id) as unsubscribers,
    count(distinct o.recipient_id)::float / nullif(count(distinct s.recipient_id), 0) as open_rate,
    count(distinct c.recipient_id)::float / nullif(count(distinct o.recipient_id), 0) as click_to_open_rate,
    sum(ord.order_total) as attributed_revenue
from sends s
left join opens o on o.send_id = s.send_id
left join clicks c on c.send_id = s.send_id
left join unsubscribes u on u.send_id = s.send_id
left join orders ord
    on ord.customer_id = s.recipient_id
    and ord.order_ts between s.sent_at and dateadd(day, 3, s.sent_at)
group by 1, 2, 3
