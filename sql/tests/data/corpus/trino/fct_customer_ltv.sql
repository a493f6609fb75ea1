with orders as (
    select * from __ref('stg_lake__orders')
),
customers as (
    select * from __ref('stg_lake__customers')
),
returns as (
    select * from __ref('stg_lake__returns')
),
marketing_costs as (
    select * from __ref('fct_acquisition_costs')
),

order_values as (
    select
        o.order_id,
        o.customer_id,
        o.created_at,
        o.total_amount - coalesce(r.returned_amount, 0) as net_amount
    from orders o
    left join (
        select order_id, sum(amount) as returned_amount
        from returns
        group by order_id
    ) r on r.order_id = o.order_id
),

customer_orders as (
    select
        customer_id,
        min(created_at) as first_order_at,
        max(created_at) as last_order_at,
        count(*) as order_count,
        sum(net_amount) as total_net,
        avg(net_amount) as avg_order_value,
        date_diff('day', min(created_at), max(created_at)) as active_span_days
    from order_values
    group by customer_id
),

predicted as (
    select
        co.*,
        case
            when co.order_count <= 1 then 0.0
            else cast(co.order_count - 1 as double) / greatest(co.active_span_days, 1) * 365
        end as orders_per_year,
        exp(-greatest(date_diff('day', co.last_order_at, current_timestamp), 0) / 180.0) as survival_probability
    from customer_orders co
)

select
    c.customer_id,
    c.acquisition_channel,
    date_trunc('month', p.first_order_at) as cohort_month,
    p.order_count,
    p.total_net,
    p.avg_order_value,
    p.orders_per_year,
    p.survival_probability,
    p.total_net + p.avg_order_value * p.orders_per_year * 3 * p.survival_probability as predicted_ltv_3y,
    mc.cost_per_acquisition,
    (p.total_net + p.avg_order_value * p.orders_per_year * 3 * p.survival_probability) / nullif(mc.cost_per_acquisition, 0) as ltv_to_cac,
    ntile(5) over (partition by c.acquisition_channel order by p.total_net) as value_quintile
from predicted p
join customers c on c.customer_id = p.customer_id
left join marketing_costs mc
    on mc.channel = c.acquisition_channel
    and mc.cohort_month = date_trunc('month', p.first_order_at)
